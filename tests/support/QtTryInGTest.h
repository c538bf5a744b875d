// Qt's QTRY_* waits report a failure to QTest, which does not run here: the test body would just
// return and pass. These report to GoogleTest instead (each failure ends the test, as QTest's do).
// The build puts this header in front of every test source (tests/CMakeLists.txt), so no file can
// miss it by including <QTest> first.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_VERIFY2

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                           \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(expr); }, (timeout)))                                 \
        << "gave up after " << (timeout) << " ms waiting for: " #expr
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                                       \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(expr); }, (timeout)))                                 \
        << "gave up after " << (timeout) << " ms waiting for: " #expr << "; " << (messageExpression)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 5000)
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                \
    do {                                                                                                  \
        (void)QTest::qWaitFor([&]() { return (expr) == (expected); }, (timeout));                         \
        ASSERT_EQ((expr), (expected)) << "after waiting " << (timeout) << " ms";                          \
    } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
