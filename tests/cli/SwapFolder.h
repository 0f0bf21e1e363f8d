// A folder of files for the swap command's tests to fill, run over and read back.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

#include "WebmasterHarness.h"

class SwapFolderTest : public ::testing::Test {
 protected:
  QString Put(const QString& relative, const std::string& bytes) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    WriteAll(path, bytes);
    return path;
  }
  std::string Get(const QString& relative) { return ReadAll(dir.filePath(relative)); }
  std::string P(const QString& relative) { return dir.filePath(relative).toStdString(); }
  QTemporaryDir dir;
};
