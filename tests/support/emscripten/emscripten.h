/* Stands in for emscripten's header where the viewer's glue is compiled natively for its test. */
#ifndef LG_TEST_EMSCRIPTEN_STUB_H
#define LG_TEST_EMSCRIPTEN_STUB_H
#define EMSCRIPTEN_KEEPALIVE
#endif
