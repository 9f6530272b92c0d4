#pragma once
#include <QWebEngineUrlSchemeHandler>

namespace norvan {

// Serves the private application origin from the embedded asset table.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AssetSchemeHandler(QString policy, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QString policy_;
};

}  // namespace norvan
