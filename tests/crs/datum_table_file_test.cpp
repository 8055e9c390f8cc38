// The shipped datum table data/System/znDatums.dbf (tools/make_datum_table.sh):
// read by independent tools, one DEFAULT per datum name, and every datum
// named in the .prj fixture set found in it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "../formats/dbf_test_util.h"
#include "crs/datum_table.h"
#include "crs/wkt.h"
#include "reference_table.h"

namespace {

const std::string kTable = std::string(ZN_SOURCE_DIR) + "/data/System/znDatums.dbf";

class ShippedDatumTable : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ZARNIP_ROOT");
        fs::ResetConfiguration();
        SetDatumTableFile(fs::DevicePathFromHost(kTable));
    }
    void TearDown() override { SetDatumTableFile(u""); }
};

TEST_F(ShippedDatumTable, LoadsWithItsWgs84RowAndOneDefaultPerName) {
    ASSERT_GT(GetDatumCount(), 700);
    const DatumTransformation* w = FindDatumByName(u"D_WGS_1984");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->index, -1);
    EXPECT_TRUE(IsWgs84Identity(*w));
    EXPECT_EQ(w->spheroidName, u"WGS_1984");
    std::map<WString, int> defaults, rows;
    for (int i = 1; i < GetDatumCount(); ++i) {
        const DatumTransformation* r = GetDatumRow(i);
        ++rows[text::ToUpper(r->datumName)];
        if (r->index & kDatumDefaultFlag) ++defaults[text::ToUpper(r->datumName)];
        EXPECT_GT(r->a, 6.0e6);
        EXPECT_TRUE(r->method == 0 || r->method == 9603 || r->method == 9606 || r->method == 9607)
            << r->transformationId;
    }
    for (const auto& [name, n] : rows) EXPECT_EQ(defaults[name], 1) << text::ToUtf8(name);
    // Names longer than 40 characters are whole.
    EXPECT_NE(FindDatumByName(
                  u"D_Reseau_Geodesique_des_Terres_Australes_et_Antarctiques_Francaises_2007"),
              nullptr);
}

TEST_F(ShippedDatumTable, EveryPrjFixtureDatumHasARow) {
    const auto dir = std::filesystem::path(ZN_TEST_DATA) / "crs" / "prj";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".prj") continue;
        CWktCoordSys w;
        ASSERT_TRUE(w.ReadPrjFile(fs::DevicePathFromHost(entry.path().string()))) << entry.path();
        // Made up by the writer; or, in the registry's spelling, a datum
        // with no shift of its own to WGS 1984 (the one of Paris, whose
        // other dialect names it D_NTF), which is read with a warning.
        if (w.m_datumName.rfind(u"D_Unknown", 0) == 0 || w.m_datumName.rfind(u"Unknown", 0) == 0 ||
            w.m_datumName == u"Nouvelle_Triangulation_Francaise_Paris")
            continue;
        // By the text's name; texts in the registry's spelling by the DATUM's
        // code or with the table's "D_" in front.
        auto cs = w.CreateProjection();
        EXPECT_TRUE(w.m_datumFound) << entry.path();
        const DatumTransformation* row = FindDatumByName(cs->GetDatum().datumName);
        ASSERT_NE(row, nullptr) << text::ToUtf8(w.m_datumName);
        EXPECT_NE(row->index, -1);
        EXPECT_EQ(cs->GetDatum(), *row);
        // Named otherwise than in the table: found by their codes.
        const std::map<std::string, WString> byCode = {
            {"n13250i", u"D_North_American_1983_HARN"},
            {"epsg_utm11n_nad27", u"D_North_American_1927"},
        };
        const auto known = byCode.find(entry.path().stem().string());
        if (known != byCode.end()) {
            EXPECT_EQ(cs->GetDatum().datumName, known->second);
        }
        ++checked;
    }
    EXPECT_GE(checked, 30);
    // NAD27 shifts: not the identity.
    const DatumTransformation* nad27 = FindDatumByName(u"D_North_American_1927");
    ASSERT_NE(nad27, nullptr);
    EXPECT_EQ(nad27->method, 9603);
    EXPECT_EQ(nad27->spheroidName, u"Clarke_1866");
}

TEST_F(ShippedDatumTable, IndependentReadersAgree) {
    REQUIRE_TOOL("dbfdump");
    int status = -1;
    const std::string header = RunTool("dbfdump -h '" + kTable + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(header.find("Type=L"), std::string::npos) << header.substr(0, 400);
    EXPECT_NE(header.find("Title=`DEFAULT'"), std::string::npos);
    REQUIRE_TOOL("ogrinfo");
    const std::string info = RunTool("ogrinfo -so -al '" + kTable + "' 2>&1", &status);
    EXPECT_NE(info.find("Feature Count: " + std::to_string(GetDatumCount() - 1)), std::string::npos)
        << info;
}

}  // namespace

namespace {

// Every row of the shipped table against PROJ's database: the method and the
// seven parameters of its EPSG transformation, in the table's units (metres,
// arc-seconds, parts per million). The table is written by our own writer,
// so only this comparison shows it holds what EPSG says.
TEST_F(ShippedDatumTable, EveryRowAgreesWithProjDb) {
    REQUIRE_TOOL("sqlite3");
    const std::string db = "/usr/share/proj/proj.db";
    ASSERT_TRUE(std::filesystem::exists(db)) << "proj.db missing: run tools/setup";
    int status = -1;
    const std::string out =
        RunTool("sqlite3 -separator ' ' '" + db +
                    "' \"SELECT h.code, h.method_code, h.tx * t.conv_factor, h.ty * t.conv_factor, "
                    "h.tz * t.conv_factor, h.rx * r.conv_factor, h.ry * r.conv_factor, "
                    "h.rz * r.conv_factor, h.scale_difference * s.conv_factor FROM "
                    "helmert_transformation h JOIN unit_of_measure t ON t.auth_name = "
                    "h.translation_uom_auth_name AND t.code = h.translation_uom_code LEFT JOIN "
                    "unit_of_measure r ON r.auth_name = h.rotation_uom_auth_name AND r.code = "
                    "h.rotation_uom_code LEFT JOIN unit_of_measure s ON s.auth_name = "
                    "h.scale_difference_uom_auth_name AND s.code = h.scale_difference_uom_code "
                    "WHERE h.auth_name = 'EPSG'\"",
                &status);
    ASSERT_EQ(status, 0) << out;
    struct Epsg {
        int method;
        double p[7];
    };
    std::map<int, Epsg> epsg;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int code = 0;
        Epsg e{};
        f >> code >> e.method;
        for (double& v : e.p) {
            std::string t;
            f >> t;
            v = t.empty() ? 0.0 : std::stod(t);
        }
        epsg[code] = e;
    }
    ASSERT_GT(epsg.size(), 500u);
    const double kArcSecond = 3.14159265358979323846 / 180.0 / 3600.0;
    int compared = 0;
    for (int i = 1; i < GetDatumCount(); ++i) {
        const DatumTransformation* r = GetDatumRow(i);
        if (r->transformationId == 0) continue;  // the WGS 1984 row itself
        SCOPED_TRACE(testing::Message() << "EPSG:" << r->transformationId);
        const auto it = epsg.find(r->transformationId);
        ASSERT_NE(it, epsg.end());
        const Epsg& e = it->second;
        EXPECT_EQ(r->method, e.method);
        EXPECT_TRUE(IsDatumShiftSupported(*r));
        const double ours[7] = {r->dx, r->dy, r->dz, r->rx, r->ry, r->rz, r->ds};
        const double theirs[7] = {e.p[0],
                                  e.p[1],
                                  e.p[2],
                                  e.p[3] / kArcSecond,
                                  e.p[4] / kArcSecond,
                                  e.p[5] / kArcSecond,
                                  e.p[6] * 1e6};
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(ours[k], theirs[k], 1e-6) << "parameter " << k;
        ++compared;
    }
    EXPECT_GT(compared, 700);
}

}  // namespace

namespace {

// The bound crs/datum_table.h states for the reverse of a seven-parameter
// row (metres): about (rho + sigma) |T| + (rho + sigma)^2 a, rho the rotation
// in radians, sigma the scale difference, |T| the translation's length.
double StatedReverseBound(const DatumTransformation& r) {
    const double arcSecond = 3.141592653589793 / 180.0 / 3600.0;
    const double rho = std::sqrt(r.rx * r.rx + r.ry * r.ry + r.rz * r.rz) * arcSecond;
    const double sigma = std::fabs(r.ds) * 1e-6;
    const double t = std::sqrt(r.dx * r.dx + r.dy * r.dy + r.dz * r.dz);
    return 0.001 + 1.1 * ((rho + sigma) * t + (rho + sigma) * (rho + sigma) * r.a);
}

// Every seven-parameter row of the shipped table, WGS 1984 back to its datum
// by negated parameters, against the exact inverse of PROJ's shift
// (tools/datum_reverse_reference.sh), along the ground and in height.
TEST_F(ShippedDatumTable, ReverseSevenParameterShiftsStayWithinTheStatedBound) {
    const auto t = crs_test::ReadReferenceTable("datum_reverse_exact");
    ASSERT_FALSE(t.rows.empty());
    for (const auto& ref : t.rows) {
        const DatumTransformation* row = FindDatumByTransformId(static_cast<int32_t>(ref[0]));
        ASSERT_NE(row, nullptr) << ref[0];
        ASSERT_TRUE(row->method == 9606 || row->method == 9607) << ref[0];
        double lon, lat, h;
        TransformDatum(*row, ref[1], ref[2], ref[3], &lon, &lat, &h, true);
        const double k = 111320.0;
        const double ground =
            std::hypot((lon - ref[4]) * k * std::cos(ref[5] * M_PI / 180.0), (lat - ref[5]) * k);
        EXPECT_LE(std::hypot(ground, h - ref[6]), StatedReverseBound(*row))
            << "transformation " << ref[0] << " at " << ref[1] << " " << ref[2];
    }
}

}  // namespace

namespace {

// The figures crs/datum_table.h states for the reverse of the shipped
// seven-parameter rows, measured: each row's largest distance from the exact
// inverse over the reference points, along the ground and in height
// together, counted by bound, and the rows past 10 cm named with theirs.
TEST_F(ShippedDatumTable, ReverseSevenParameterFiguresAreTheHeadersFigures) {
    const auto t = crs_test::ReadReferenceTable("datum_reverse_exact");
    std::map<int32_t, double> worst;
    for (const auto& ref : t.rows) {
        const auto id = static_cast<int32_t>(ref[0]);
        const DatumTransformation* row = FindDatumByTransformId(id);
        ASSERT_NE(row, nullptr) << ref[0];
        double lon, lat, h;
        TransformDatum(*row, ref[1], ref[2], ref[3], &lon, &lat, &h, true);
        const double k = 111320.0;
        const double ground =
            std::hypot((lon - ref[4]) * k * std::cos(ref[5] * M_PI / 180.0), (lat - ref[5]) * k);
        worst[id] = std::max(worst[id], std::hypot(ground, h - ref[6]));
    }
    int withinMm = 0, withinCm = 0, withinDm = 0;
    std::map<int32_t, int> past;  // transformation -> whole centimetres
    for (const auto& [id, d] : worst) {
        withinMm += d <= 0.001;
        withinCm += d <= 0.01;
        withinDm += d <= 0.1;
        if (d > 0.1) past[id] = static_cast<int>(std::lround(d * 100));
    }
    EXPECT_EQ(worst.size(), 200u);
    EXPECT_EQ(withinMm, 72);
    EXPECT_EQ(withinCm, 138);
    EXPECT_EQ(withinDm, 189);
    // Bogota (three rows), Fatu Iva 1972, Helle 1954, IGN53 Mare, IGN72 Nuku
    // Hiva, MGI 1901, Pulkovo 1942 (two rows), ST71 Belep.
    EXPECT_EQ(past, (std::map<int32_t, int>{{15715, 44},
                                            {15721, 24},
                                            {15727, 10},
                                            {8842, 180},
                                            {1957, 40},
                                            {1928, 18},
                                            {8850, 91},
                                            {9143, 41},
                                            {1808, 21},
                                            {1809, 35},
                                            {1931, 17}}));
}

}  // namespace
