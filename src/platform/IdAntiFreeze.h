#pragma once
// The idle hook that keeps the windows responsive while the connection waits:
// every network wait on the main thread calls DoProcess between its slices
// (250 ms for reads, 125 ms for a connect). The GUI installs a callback that
// processes its pending events; the core never sees the toolkit.

#include <functional>

namespace varnok {

class TIdAntiFreeze {
  public:
    // Becomes the live instance; only one may exist at a time (a second one
    // raises std::logic_error).
    explicit TIdAntiFreeze(std::function<void()> processEvents);
    ~TIdAntiFreeze();
    TIdAntiFreeze(const TIdAntiFreeze&) = delete;
    TIdAntiFreeze& operator=(const TIdAntiFreeze&) = delete;

    bool Active = true;
    // Length of one read wait slice in milliseconds.
    int IdleTimeOut = 250;

    // The live instance, or nullptr.
    static TIdAntiFreeze* Instance();
    // The instance a wait on this thread should service: the live one when it
    // is active and the caller is the main thread, otherwise nullptr.
    static TIdAntiFreeze* ForThisThread();
    static bool InMainThread();

    // Lets the user interface process its pending events (when Active).
    void DoProcess();

  private:
    std::function<void()> processEvents_;
};

} // namespace varnok
