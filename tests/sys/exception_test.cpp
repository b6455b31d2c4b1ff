/*
 * Checks that an exception's text comes back unchanged when caught as std::exception.
 */
#include "sys/exception.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesOneMessage) {
    try {
        throw kal::Exception("Cannot create file C:\\x");
    } catch (const std::exception& e) {
        EXPECT_STREQ("Cannot create file C:\\x", e.what());
    }
}
