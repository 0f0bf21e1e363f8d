#include "HiddenPage.h"

#include "Wait.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

namespace browser {

void PrepareEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The pages are never drawn; without a GPU the engine would only warn about it.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --log-level=3");
  // The engine's start-up report and the pages' console messages are of no use to a user.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs.*=false"));
}

HiddenPage::HiddenPage(QObject* parent) : QObject(parent) {
  // A profile without a storage name keeps cookies and cache in memory only.
  profile_ = new QWebEngineProfile(this);
  page_ = new QWebEnginePage(profile_, this);
  page_->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
  page_->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  page_->setAudioMuted(true);
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    navigationDone_ = true;
    loadSucceeded_ = ok;
    emit navigationComplete(ok);
  });
}

HiddenPage::~HiddenPage() {
  // The page must go before its profile.
  delete page_;
  page_ = nullptr;
}

bool HiddenPage::Navigate(const QUrl& address, QString* reason) {
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || address.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    if (reason)
      *reason = address.isValid() ? QStringLiteral("not a web address: %1").arg(address.toString())
                                  : QStringLiteral("invalid address: %1").arg(address.errorString());
    return false;
  }
  page_->load(address);
  return true;
}

bool HiddenPage::WaitForNavigation(int timeoutMs, const std::function<bool()>& giveUp) {
  return ServeUntil([&] { return navigationDone_ || (giveUp && giveUp()); }, timeoutMs) &&
         navigationDone_;
}

std::optional<QString> HiddenPage::BodyOuterHtml(int timeoutMs) {
  // The answer may come after this call has given up; it must not write into a dead frame.
  auto answer = std::make_shared<std::optional<QVariant>>();
  page_->runJavaScript(QStringLiteral("document.body ? document.body.outerHTML : null"),
                       [answer](const QVariant& value) { *answer = value; });
  if (!ServeUntil([&] { return answer->has_value(); }, timeoutMs)) return std::nullopt;
  const QVariant& value = **answer;
  if (value.isNull() || !value.canConvert<QString>()) return std::nullopt;
  return value.toString();
}

void HiddenPage::Stop() { page_->triggerAction(QWebEnginePage::Stop); }

}  // namespace browser
