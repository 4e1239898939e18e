// The reference program: the same dialogue as the product, over the plain
// search. It takes positive fractions only.

#include <iostream>

#include "plain/plain_search.hpp"

int main() {
    std::cout << "Enter numerator and denominator (a b, with 0 < a < b, gcd=1): " << std::flush;
    plain::ll a = 0, b = 0;
    if (!(std::cin >> a >> b) || a <= 0 || b <= 0) return 2;
    const auto best = plain::best_representation(a, b);
    if (!best) {
        std::cout << "No solution found within limit.\n";
        return 1;
    }
    std::cout << a << '/' << b << " = ";
    for (std::size_t i = 0; i < best->size(); ++i) std::cout << (i == 0 ? "" : " + ") << "1/" << (*best)[i];
    std::cout << "\nLength: " << best->size() << "\nMax denominator: " << best->back() << '\n';
    return 0;
}
