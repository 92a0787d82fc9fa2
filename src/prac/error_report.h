// What the error report shows of the failure that ends the run: its class
// name, its message and its place.
//
// These are no C++ exceptions: prac throws nothing and nothing unwinds. The
// error exit (error_exit.h) is handed one, writes its report and ends the
// process; they only carry what the report needs, without allocating. Each
// carries its class's name, so nothing is virtual and no run-time type
// machinery is linked in.
#pragma once

#include <cstdint>

namespace prac {

// The root of the report's classes, which the report calls "Exception".
class ErrorReport {
public:
    ErrorReport(const char* message, std::uintptr_t place) : ErrorReport("Exception", message, place) {}
    const char* ClassName() const { return className_; }
    const char* Message() const { return message_; }
    // The code address the report shows.
    std::uintptr_t Place() const { return place_; }

protected:
    ErrorReport(const char* className, const char* message, std::uintptr_t place);
    static constexpr std::uint32_t MessageSize = 64;
    char* MessageBuffer() { return message_; }

private:
    const char* className_;
    char message_[MessageSize];
    std::uintptr_t place_;
};

class EInOutError : public ErrorReport {
public:
    EInOutError(std::int32_t errorCode, std::uintptr_t place);
    std::int32_t ErrorCode() const { return errorCode_; }

private:
    std::int32_t errorCode_;
};

class EExternal : public ErrorReport {
protected:
    using ErrorReport::ErrorReport;
};

class EMathError : public EExternal {
protected:
    using EExternal::EExternal;
};

class EInvalidOp : public EMathError {
public:
    explicit EInvalidOp(std::uintptr_t place) : EMathError("EInvalidOp", "Invalid floating point operation", place) {}
};

class EOverflow : public EMathError {
public:
    explicit EOverflow(std::uintptr_t place) : EMathError("EOverflow", "Floating point overflow", place) {}
};

// The message of an EInOutError with the given code.
void IoErrorMessage(std::int32_t code, char* buffer, std::uint32_t size);

}  // namespace prac
