// The precompiled GoogleTest header is built for this empty program (cmake/test_build.cmake).
