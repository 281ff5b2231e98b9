#pragma once

// x rounded to the nearest float and widened back, exactly. GCC 12's vectoriser drops a plain
// double(float(x)) round trip (at -O2 and above, the result is x itself), so the float goes
// through an empty asm statement that it cannot see through.
inline double roundedToFloat(double x) {
  float f = static_cast<float>(x);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm("" : "+x"(f));
#elif defined(__GNUC__)
  asm("" : "+r"(f));
#endif
  return static_cast<double>(f);
}
