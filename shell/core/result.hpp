#pragma once
// A value, or the failure's one message string: the shape of every operation that can fail.
#include <string>
#include <utility>
#include <variant>

namespace lumora {

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Failure failure) : v_(std::move(failure)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<1>(v_).message; }
  // The failure, to pass on from a function of another Result type:
  //   if (!parsed) return parsed.failure();
  Failure failure() const& { return std::get<1>(v_); }
  Failure failure() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Failure> v_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.message)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }
  Failure failure() const& { return Failure{error_}; }
  Failure failure() && { return Failure{std::move(error_)}; }

 private:
  std::string error_;
  bool ok_ = true;
};

}  // namespace lumora
