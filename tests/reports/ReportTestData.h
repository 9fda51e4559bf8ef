#pragma once

#include "reports/ReportData.h"
#include "search/PropertyQuery.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The first n properties of the demo database in code order.
inline TReportDataset FirstProperties(int n, const QString& order = QStringLiteral("`W_Propiedades`.`Prop_Codigo`"))
{
    TReportDataset rows;
    const QString sql = PropertyQuerySql() + QStringLiteral("ORDER BY %1 LIMIT %2").arg(order).arg(n);
    EXPECT_TRUE(TReportDataset::FromStatement(sql, rows));
    return rows;
}

// Runs a program to its end; its standard output, or a failure naming what is missing.
inline QByteArray RunToolBytes(const QString& program, const QStringList& args, int* exitCode = nullptr,
                               int timeoutMs = 240000)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is missing: scripts/install-deps.sh installs it";
        return {};
    }
    QProcess p;
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    if (exitCode)
        *exitCode = p.exitCode();
    const QByteArray err = p.readAllStandardError();
    if (p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << err.toStdString();
    return p.readAllStandardOutput();
}

inline QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr, int timeoutMs = 240000)
{
    return QString::fromUtf8(RunToolBytes(program, args, exitCode, timeoutMs));
}
