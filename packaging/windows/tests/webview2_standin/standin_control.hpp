#pragma once
// The test's side of the WebView2 runtime stand-in (WebView2Loader.dll in the test programs'
// folder, never shipped). The stand-in answers the loader's two functions and the COM calls
// the backend makes, records each call as a line of text, and fires the runtime's events when
// a test asks. It shows the backend's choreography (order of calls, threads, windows, policy,
// bridge, errors), not rendering: a page is never parsed or run.
//
// Strings come back as pointers into the stand-in, valid until its next call.
extern "C" {

using StandinReset = void (*)();
// Settings for what follows (read when the environment or a web view is made):
//   "version"     the runtime's version ("" = no runtime installed); 131.0.2903.40 by default
//   "interfaces"  the highest ICoreWebView2_N a web view answers (14, its vtable, by default)
//   "script_failure"  "sync" or "async": AddScriptToExecuteOnDocumentCreated fails
//   "controller_failure"  an HRESULT in hex: the web view's creation completes with it
//   "navigations" "stall": Navigate is taken but the navigation never starts
//   "browser_exit_ms"  after a browser process fails, how long until its folder is free and
//                 BrowserProcessExited is raised (300 by default); until then an environment on
//                 the folder is refused with HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
//   "environment_failure"  "<HRESULT in hex> <n>": the next n environments fail with it
using StandinSet = void (*)(const char* key, const char* value);
// Every call so far, one a line ("view 1: Navigate lumora://app/index.html").
using StandinCalls = const char* (*)();
using StandinViewCount = int (*)();
// Fires one of the runtime's events on web view `view` (1 = the first made) and answers what
// the handlers set, such as "cancel=1" (see the event list in standin.cpp).
using StandinFire = const char* (*)(int view, const char* event, const char* a, const char* b,
                                    int flag);
// The window a web view was made for.
using StandinParent = void* (*)(int view);
// Nonzero while one of the backend's event handlers runs.
using StandinInEvent = int (*)();
}
