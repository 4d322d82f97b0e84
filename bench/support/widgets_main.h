#pragma once
// The main function of a benchmark program that draws widgets: Qt's offscreen platform unless
// another one is set, C number formats (QApplication sets the locale from the environment).
// Header only: only programs that link Qt Widgets include it.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <clocale>

namespace pelmora_bench {

inline int runWidgetBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace pelmora_bench
