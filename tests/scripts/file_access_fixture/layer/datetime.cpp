// A source in the layer's folder that is not the layer: its call by name is reported.
#include <cstdio>

bool zoneFileReadable(const char *name)
{
    FILE *zone = fopen(name, "r");
    return zone != nullptr && fclose(zone) == 0;
}
