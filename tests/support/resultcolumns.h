#pragma once

// The columns of a wide results table, normal and score, as the report
// gives them: for tests that build sections of their own to lay out or print.

#include "reportmarkup.h"
#include "resultsections.h"

#include <QVector>

namespace TestColumns {

inline const QVector<ResultColumn> Normal = {
    {QString(), false, SplitsField::Place},
    {QStringLiteral("Name"), false, SplitsField::FirstName},
    {QStringLiteral("Class"), false, SplitsField::Class},
    {QStringLiteral("Club"), false, SplitsField::Club},
    {QStringLiteral("Time"), true, SplitsField::Time}};

inline const QVector<ResultColumn> Score = {
    {QString(), false, SplitsField::Place},
    {QStringLiteral("Name"), false, SplitsField::FirstName},
    {QStringLiteral("Class"), false, SplitsField::Class},
    {QStringLiteral("Club"), false, SplitsField::Club},
    {QStringLiteral("Gross"), true, SplitsField::GrossScore},
    {QStringLiteral("Penalty"), true, SplitsField::Penalty},
    {QStringLiteral("Time"), true, SplitsField::Time},
    {QStringLiteral("Score"), true, SplitsField::Score}};

} // namespace TestColumns
