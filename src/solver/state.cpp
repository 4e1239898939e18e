#include "solver/state.hpp"

#include <algorithm>

namespace egyptian {

ll State::max_den() const { return dens.empty() ? 0 : *std::max_element(dens.begin(), dens.end()); }

i128 gcd(i128 a, i128 b) {
    while (b != 0) {
        // x % -1 is 0, but the division behind it overflows for the most
        // negative value, so it is not left to the hardware.
        const i128 r = b == -1 ? 0 : a % b;
        a = b;
        b = r;
    }
    return a;
}

std::pair<i128, i128> reduce(i128 n, i128 d) {
    const i128 g = gcd(n < 0 ? -n : n, d);
    if (g == 0) return {n, d};
    return {n / g, d / g};
}

}  // namespace egyptian
