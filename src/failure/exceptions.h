// The exception classes whose names and messages the error report shows.
//
// Nothing in the program catches an exception, so raising one is the error
// exit itself (see error_exit.h); these objects only carry what the report
// needs, without allocating.
#pragma once

#include <cstdint>

class Exception {
public:
    Exception(const char* message, std::uintptr_t place);
    virtual ~Exception() = default;
    virtual const char* ClassName() const { return "Exception"; }
    const char* Message() const { return message_; }
    // The code address the report shows.
    std::uintptr_t Place() const { return place_; }

protected:
    static constexpr std::uint32_t MessageSize = 64;
    char* MessageBuffer() { return message_; }

private:
    char message_[MessageSize];
    std::uintptr_t place_;
};

class EInOutError : public Exception {
public:
    EInOutError(std::int32_t errorCode, std::uintptr_t place);
    const char* ClassName() const override { return "EInOutError"; }
    std::int32_t ErrorCode() const { return errorCode_; }

private:
    std::int32_t errorCode_;
};

class EExternal : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EExternal"; }
};

class EMathError : public EExternal {
public:
    using EExternal::EExternal;
    const char* ClassName() const override { return "EMathError"; }
};

class EInvalidOp : public EMathError {
public:
    explicit EInvalidOp(std::uintptr_t place)
        : EMathError("Invalid floating point operation", place) {}
    const char* ClassName() const override { return "EInvalidOp"; }
};

class EOverflow : public EMathError {
public:
    explicit EOverflow(std::uintptr_t place) : EMathError("Floating point overflow", place) {}
    const char* ClassName() const override { return "EOverflow"; }
};

// The message of an EInOutError with the given code.
void IoErrorMessage(std::int32_t code, char* buffer, std::uint32_t size);
