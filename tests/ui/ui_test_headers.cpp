// Compiles the window tests' shared precompiled headers; holds no test.
