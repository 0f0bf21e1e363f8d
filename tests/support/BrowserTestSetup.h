// What a test program of the browser engine does before its application object exists.
#pragma once

#include <QtGlobal>

#include <unistd.h>

#include "HiddenPage.h"

inline void PrepareBrowserTests() {
  // Also when CTest lists the tests, outside the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The engine refuses to start as root with its sandbox on.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  browser::PrepareEngine();
}
