#pragma once
// A non-owning reference to a callable, for calls on the audio path: unlike
// std::function it never allocates. The callable must outlive the reference.

#include <type_traits>
#include <utility>

namespace Zentara::WrapperLib {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F&& f) noexcept   // NOLINT: implicit by design
        : mObject(const_cast<void*>(static_cast<const void*>(&f))),
          mCall([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
          })
    {
    }
    R operator()(Args... args) const { return mCall(mObject, std::forward<Args>(args)...); }

private:
    void* mObject;
    R (*mCall)(void*, Args...);
};

} // namespace Zentara::WrapperLib
