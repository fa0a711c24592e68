// The controller's alive token and the one way workers hand work back to the UI thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <utility>

namespace nimbral {

// Held strongly only by the controller; everything that may outlive it carries a weak copy.
using AliveToken = std::shared_ptr<int>;
using WeakAliveToken = std::weak_ptr<int>;

// Queues body on the UI event loop. It runs only while the token still lives there, so an event
// that arrives after the controller's destructor began does nothing. Safe from any thread.
template <typename Body>
void postToUi(WeakAliveToken token, Body body) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [token = std::move(token), body = std::move(body)]() mutable {
        if (token.expired()) return;
        body();
      },
      Qt::QueuedConnection);
}

}  // namespace nimbral
