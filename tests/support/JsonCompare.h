#pragma once

#include <nlohmann/json.hpp>

#include <QtTest/QTest>

// Compares two values as JSON (each converted to nlohmann::json) and shows both texts on
// a mismatch.
#define QCOMPARE_AS_JSON(actual, expected)                                                                   \
    QVERIFY2(nlohmann::json(actual) == nlohmann::json(expected),                                            \
             qPrintable(QString::fromStdString(nlohmann::json(actual).dump()) + QStringLiteral(" != ") +     \
                        QString::fromStdString(nlohmann::json(expected).dump())))
