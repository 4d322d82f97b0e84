// bulk edit tests follow
