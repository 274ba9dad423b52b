// Skips. A case that this machine cannot run skips, saying why, and is never counted as
// passed. Under CI (CI=true), whose machine has everything the suite needs, a skip for
// something the machine lacks fails the case instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/// The start of every reason to skip that is something this machine lacks (a package, a
/// device, a permission, a file system's feature); a case of another platform, one that an
/// emulator cannot show, or a machine setting that the suite leaves alone skips without it.
inline const std::string falta_na_maquina = "this machine lacks what the case needs: ";

/// The reason to skip for `motivo`, something this machine lacks.
inline std::string falta(const std::string& motivo)
{
    return falta_na_maquina + motivo;
}

/// Under CI, fails each case that ended skipped for something the machine lacks. Appended
/// to gtest's listeners, it sees a case's end before the printer does, which then reports
/// the case failed.
class FaltaFalhaSobCi : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& caso) override
    {
        const char* ci = std::getenv("CI");
        if (!ci || std::strcmp(ci, "true") != 0 || !caso.result()->Skipped())
            return;
        // Copied first: a failure added to the result moves its parts.
        std::vector<::testing::TestPartResult> faltas;
        for (int i = 0; i < caso.result()->total_part_count(); ++i) {
            const ::testing::TestPartResult& p = caso.result()->GetTestPartResult(i);
            if (p.skipped() && std::string(p.message()).find(falta_na_maquina) != std::string::npos)
                faltas.push_back(p);
        }
        for (const ::testing::TestPartResult& p : faltas)
            ADD_FAILURE_AT(p.file_name() ? p.file_name() : "", p.line_number())
                << "skipped under CI, whose machine has everything the suite needs: " << p.message();
    }
};
