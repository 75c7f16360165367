#pragma once
// A callable handed to a function for the length of the call: one pointer
// to the caller's callable and one to a small function that calls it. It
// neither copies nor owns what it refers to, so it must not outlive the
// call that received it; store a plain function pointer where a callable is
// kept. Every std::function instantiated in the stub brought a manager and
// an invoker per callable type, and the copying and destruction code at each
// call site; this brings one short call per callable type.
#include <type_traits>
#include <utility>

namespace ux {

template <typename Signature>
class FunctionRef;

template <typename Result, typename... Args>
class FunctionRef<Result(Args...)> {
public:
    FunctionRef() = default;
    FunctionRef(std::nullptr_t) {}

    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, FunctionRef> &&
                                          std::is_invocable_r_v<Result, Callable&, Args...>>>
    FunctionRef(Callable&& callable) {  // NOLINT: converts like std::function does
        using TCallable = std::remove_reference_t<Callable>;
        if constexpr (std::is_function_v<TCallable> || std::is_pointer_v<std::decay_t<Callable>>) {
            // A plain function is kept by its address.
            object_ = reinterpret_cast<void*>(static_cast<std::decay_t<Callable>>(callable));
            call_ = [](void* object, Args... args) -> Result {
                return reinterpret_cast<std::decay_t<Callable>>(object)(std::forward<Args>(args)...);
            };
        } else {
            object_ = const_cast<void*>(static_cast<const void*>(&callable));
            call_ = [](void* object, Args... args) -> Result {
                return (*static_cast<TCallable*>(object))(std::forward<Args>(args)...);
            };
        }
    }

    Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    void* object_ = nullptr;
    Result (*call_)(void*, Args...) = nullptr;
};

}  // namespace ux
