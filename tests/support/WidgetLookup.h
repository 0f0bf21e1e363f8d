// Finding a window's controls by their object names, as the window tests drive them.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

namespace widgettest {

// The child of that name and type; a test failure naming it when there is none.
template <typename T>
T* Find(const QObject* root, const QString& name) {
  T* widget = root->findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name.toStdString();
  return widget;
}

}  // namespace widgettest
