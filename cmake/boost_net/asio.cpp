// Boost.Asio's and Boost.Beast's compiled parts, built once for the whole program: every unit is
// compiled with BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION
// (cmake/DorvantDeps.cmake), so the headers declare these functions instead of defining them in
// each unit that includes them.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
