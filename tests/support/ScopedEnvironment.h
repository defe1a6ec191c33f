// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Sets or unsets an environment variable for one scope and puts the previous
// state back, so a test can choose the user's folders (HOME, XDG_DATA_HOME)
// without touching the real ones.

#include <cstdlib>
#include <optional>
#include <string>

namespace varnok {

class TScopedEnvironment {
  public:
    // value nullopt: the variable is unset for the scope.
    TScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~TScopedEnvironment() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace varnok
