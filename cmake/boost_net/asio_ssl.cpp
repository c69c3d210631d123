// Boost.Asio's TLS layer, compiled once (see asio.cpp); its own object, so that a program that
// uses no TLS pulls in no OpenSSL call from here.
#include <boost/asio/ssl/impl/src.hpp>
