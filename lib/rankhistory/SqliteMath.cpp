// The mathematical functions that SQLite's archive calls (its SQL math functions: sin(), pow(),
// ...), for webmaster, which links SQLite in so that it loads nothing but the C library. The
// C library's own archive of them (libm.a) cannot go into a program that is linked dynamically,
// and linking libm.so would load it at every start; so each is looked up in libm.so when SQL first
// calls it, which the rank history never does.
#include <dlfcn.h>

namespace {

void* MathLibrary() {
  static void* const handle = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function>
Function* Find(const char* name) {
  void* const handle = MathLibrary();
  return handle ? reinterpret_cast<Function*>(dlsym(handle, name)) : nullptr;
}

}  // namespace

#define WEBMASTER_MATH_1(name)                                  \
  extern "C" double name(double x) {                            \
    static auto* const f = Find<double(double)>(#name);         \
    return f ? f(x) : __builtin_nan("");                        \
  }
#define WEBMASTER_MATH_2(name)                                  \
  extern "C" double name(double x, double y) {                  \
    static auto* const f = Find<double(double, double)>(#name); \
    return f ? f(x, y) : __builtin_nan("");                     \
  }

WEBMASTER_MATH_1(acos)
WEBMASTER_MATH_1(acosh)
WEBMASTER_MATH_1(asin)
WEBMASTER_MATH_1(asinh)
WEBMASTER_MATH_1(atan)
WEBMASTER_MATH_1(atanh)
WEBMASTER_MATH_1(cos)
WEBMASTER_MATH_1(cosh)
WEBMASTER_MATH_1(exp)
WEBMASTER_MATH_1(log)
WEBMASTER_MATH_1(sin)
WEBMASTER_MATH_1(sinh)
WEBMASTER_MATH_1(sqrt)
WEBMASTER_MATH_1(tan)
WEBMASTER_MATH_1(tanh)
WEBMASTER_MATH_1(trunc)
WEBMASTER_MATH_2(atan2)
WEBMASTER_MATH_2(fmod)
WEBMASTER_MATH_2(pow)
