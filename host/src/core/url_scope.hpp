#pragma once
#include <QStringList>
#include <QUrl>

namespace norvan {

// The origins the page may reach through the host's HTTP facility: each
// allowed pattern is "<origin>/*". Comparison is on scheme, host and port,
// after Qt's URL normalisation, so "http://127.0.0.1:8799@evil" or a
// different port never passes.
class UrlScope {
 public:
  explicit UrlScope(const QStringList& origins);
  bool allows(const QUrl& url) const;
  const QStringList& origins() const { return origins_; }

 private:
  QStringList origins_;
};

}  // namespace norvan
