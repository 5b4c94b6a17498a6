#pragma once
// What the WebView2 host needs of COM: a reference that releases itself, and
// completion and event handlers made from a function, counted as COM counts
// them (the runtime keeps its own reference while it may call one).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace sprelo {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~ComRef() { reset(); }

  // Takes over a reference the caller already holds.
  static ComRef adopt(T* p) {
    ComRef ref;
    ref.p_ = p;
    return ref;
  }
  // Adds a reference of its own.
  static ComRef share(T* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }

  void reset(T* p = nullptr) {
    if (p_ != nullptr) p_->Release();
    p_ = p;
  }
  T** put() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // The object's interface U (U::IID), or the failure of QueryInterface.
  template <class U>
  HRESULT query(ComRef<U>& out) const {
    return p_->QueryInterface(U::IID, reinterpret_cast<void**>(out.put()));
  }

 private:
  T* p_ = nullptr;
};

// A handler of interface I whose Invoke(Args...) runs a function.
template <class I, class... Args>
class ComHandler final : public I {
 public:
  explicit ComHandler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, I::IID)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> references_{1};
};

// A new handler; the reference it is made with belongs to the ComRef.
template <class I, class... Args, class Fn>
ComRef<I> make_handler(Fn fn) {
  return ComRef<I>::adopt(new ComHandler<I, Args...>(std::function<HRESULT(Args...)>(std::move(fn))));
}

}  // namespace sprelo
