// The precompiled GoogleTest header is built for this empty program (tests/support/test_build.cmake).
