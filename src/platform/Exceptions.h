// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The exception family of the whole program. Every failure below the windows
// is one of these, carrying a fixed message text that the windows show as is.

#include "platform/Cp1251.h"

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace varnok {

// Root of every failure with a message text (the windows' standard error box
// shows Message()).
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    // The whole text, NUL bytes included (what() stops at the first one).
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// Text that is not a number: "'%s' is not a valid integer value".
class EConvertError : public Exception {
  public:
    using Exception::Exception;
    static EConvertError InvalidInteger(const std::string& text) {
        return EConvertError("'" + text + "' is not a valid integer value");
    }
};

// The network and message library's family.
class EIdException : public Exception {
  public:
    using Exception::Exception;
};

// Failures that are part of normal operation (the server closing its end).
class EIdSilentException : public EIdException {
  public:
    using EIdException::EIdException;
};

class EIdConnClosedGracefully : public EIdSilentException {
  public:
    EIdConnClosedGracefully() : EIdSilentException("Connection Closed Gracefully.") {}
};

class EIdTCPConnectionError : public EIdException {
  public:
    using EIdException::EIdException;
};

class EIdNotConnected : public EIdTCPConnectionError {
  public:
    EIdNotConnected() : EIdTCPConnectionError("Not Connected") {}
};

class EIdAlreadyConnected : public EIdException {
  public:
    EIdAlreadyConnected() : EIdException("Already connected.") {}
};

class EIdConnectTimeout : public EIdException {
  public:
    EIdConnectTimeout() : EIdException("Connect timed out.") {}
};

// A connect that failed in the worker thread, with that failure's message.
class EIdConnectException : public EIdException {
  public:
    using EIdException::EIdException;
};

// "Socket Error # %d\r\n%s" with the system's error number and text.
class EIdSocketError : public EIdException {
  public:
    EIdSocketError(int errorCode, const std::string& errorText)
        : EIdException("Socket Error # " + std::to_string(errorCode) + "\r\n" + errorText),
          LastError(errorCode) {}
    int LastError;
};

// A line longer than the reader takes: "Строка ответа сервера длиннее
// 16384 байт." with the reader's limit.
class EIdReadLnMaxLineLengthExceeded : public EIdException {
  public:
    explicit EIdReadLnMaxLineLengthExceeded(size_t maxLength)
        : EIdException(
              Utf8ToCp1251("Строка ответа сервера длиннее " + std::to_string(maxLength) + " байт.")) {}
};

// A reply whose numeric code was not among the allowed ones.
class EIdProtocolReplyError : public EIdException {
  public:
    EIdProtocolReplyError(int replyErrorCode, const std::string& message)
        : EIdException(message), ReplyErrorCode(replyErrorCode) {}
    int ReplyErrorCode;
};

} // namespace varnok

namespace varnok {

// File failures, naming the file and the system's reason. The texts are
// UTF-8, as the paths in them are; the user reads them in Russian.
enum class TFileAction { Open, Create, Read, Write, Examine, Seek };
// "Не могу записать файл "<path>". <reason>" and the like.
[[nodiscard]] std::string FileErrorText(TFileAction action, const std::string& fileName,
                                        const std::string& reason);

class EFOpenError : public Exception {
  public:
    EFOpenError(const std::string& fileName, const std::string& reason)
        : Exception(FileErrorText(TFileAction::Open, fileName, reason)) {}
};

class EFCreateError : public Exception {
  public:
    EFCreateError(const std::string& fileName, const std::string& reason)
        : Exception(FileErrorText(TFileAction::Create, fileName, reason)) {}
};

class EInOutError : public Exception {
  public:
    using Exception::Exception;
    EInOutError(TFileAction action, const std::string& fileName, const std::string& reason)
        : Exception(FileErrorText(action, fileName, reason)) {}
};

} // namespace varnok
