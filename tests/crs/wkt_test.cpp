// Well-known text: the .prj fixture set written by GDAL and PROJ
// (tools/wkt_reference.sh), the dialect's variants and failures, writing and
// reading back, and PROJ's reading of what we write.
#include "crs/wkt.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../formats/dbf_test_util.h"
#include "../platform/fs_test_root.h"
#include "crs/code_tables.h"
#include "crs/geographic.h"
#include "crs/transverse_mercator.h"
#include "platform/fs/fs.h"
#include "reference_table.h"

namespace {

class WktTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        fs::AddMount(u"\\prj", std::string(ZN_TEST_DATA) + "/crs/prj");
        SetDatumTableFile(u"");
    }
};

std::unique_ptr<CCoordSys> Parse(WStringView wkt) {
    CWktCoordSys w;
    if (!w.ParseWkt(wkt)) return nullptr;
    return w.CreateProjection();
}

struct PrjCase {
    const char* name;
    int32_t code;
    const char16_t* datum;
};

const PrjCase kPrjCases[] = {
    {"wgs84_geographic", 43000, u"D_WGS_1984"},
    {"nad27_geographic", 43000, u"D_North_American_1927"},
    {"osgb36_geographic", 43000, u"D_OSGB_1936"},
    {"ed50_geographic", 43000, u"D_European_1950"},
    {"utm11n_wgs84", 43006, u"D_WGS_1984"},
    {"utm33s_wgs84", 43006, u"D_WGS_1984"},
    {"utm11n_nad27", 43006, u"D_North_American_1927"},
    {"rd_new", 43038, u"D_Amersfoort"},
    {"new_brunswick_stereographic", 43038, u"D_North_American_1983_CSRS"},
    {"lambert93", 43020, u"D_RGF_1993"},
    {"alaska_albers", 43007, u"D_North_American_1983"},
    {"pulkovo_gk4", 43005, u"D_Pulkovo_1942"},
    {"dhdn_gk3", 43005, u"D_Deutsches_Hauptdreiecksnetz"},
    {"nztm", 43006, u"D_NZGD_2000"},
    {"nzmg", 43040, u"D_New_Zealand_1949"},
    {"ca_v_us_feet", 43020, u"D_North_American_1983"},
    {"az_central_intl_feet", 43006, u"D_North_American_1983"},
    {"british_national_grid", 43006, u"D_OSGB_1936"},
    {"ntf_paris_lambert2", 43020, u"D_NTF"},
    {"oblique_stereographic_intl", 43026,
     u"D_Unknown_based_on_International_1924_Hayford_1909_1910_ellipsoid"},
    {"cea45_wgs84_named", 43034, u"D_WGS_1984"},
    {"cea45_wgs84", 43034, u"D_WGS_1984"},  // named "Behrmann" by its writer
    {"ups_north", 43026, u"D_WGS_1984"},
    {"ups_south", 43026, u"D_WGS_1984"},
    // Projections the program does not have: kept by name, identity maths.
    {"web_mercator", 0, u"D_WGS_1984"},
    {"etrs_laea", 0, u"D_ETRS_1989"},
    {"antarctic_polar_stereographic", 0, u"D_WGS_1984"},
    // The registry's spelling, on several lines with AUTHORITY, AXIS, TOWGS84
    // and EXTENSION nodes (their datums, named otherwise than in the datum
    // table, are found by their codes: ShippedDatumTable).
    {"epsg_wgs84_geographic", 43000, u"WGS_1984"},
    {"epsg_utm11n_nad27", 43006, u"North_American_Datum_1927"},
    {"epsg_alaska_albers", 43007, u"North_American_Datum_1983"},
    {"epsg_lambert93", 43020, u"Reseau_Geodesique_Francais_1993_v1"},
    {"epsg_ntf_paris_lambert2", 43020, u"Nouvelle_Triangulation_Francaise_Paris"},
    {"epsg_ca_v_us_feet", 43020, u"North_American_Datum_1983"},
    {"epsg_nzmg", 43040, u"New_Zealand_Geodetic_Datum_1949"},
    {"epsg_rd_new_towgs84", 43038,
     u"Unknown based on Bessel 1841 ellipsoid using towgs84=565.417,50.3319,465.552,-0.398957,"
     u"0.343988,-1.8774,4.0725"},
    {"epsg_web_mercator", 0, u"WGS_1984"},
    // The harbour chart of the sample data, its UNIT before its PROJECTION.
    {"n13250i", 43020, u"NAD83_High_Accuracy_Regional_Network"},
};

TEST_F(WktTest, FixtureSetParsesAndProjectsAsProj) {
    for (const auto& c : kPrjCases) {
        SCOPED_TRACE(c.name);
        CWktCoordSys w;
        ASSERT_TRUE(w.ReadPrjFile(text::FromUtf8(std::string("\\prj\\") + c.name + ".prj")));
        auto cs = w.CreateProjection();
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->GetProjectionCode(), c.code);
        EXPECT_EQ(cs->GetDatum().datumName, c.datum);
        if (c.code == 0) continue;
        const auto t = crs_test::ReadReferenceTable(std::string("prj/") + c.name);
        double worst = 0;
        for (const auto& r : t.rows) {
            double x, y;
            cs->GeographicToProjected(r[0], r[1], &x, &y);
            if (c.code == 43000) {
                EXPECT_EQ(x, r[0]);
                EXPECT_EQ(y, r[1]);
                continue;
            }
            EXPECT_NEAR(x, r[2], 0.001) << r[0] << " " << r[1];
            EXPECT_NEAR(y, r[3], 0.001) << r[0] << " " << r[1];
            worst = std::max(worst, std::hypot(x - r[2], y - r[3]));
        }
        if (c.code != 43000)
            std::printf("[ measured ] %-28s forward within %.3g units of cct\n", c.name, worst);
        // Written and read back: the same system.
        const WString ours = FormatWkt(*cs, false);
        auto again = Parse(ours);
        ASSERT_NE(again, nullptr) << text::ToUtf8(ours);
        EXPECT_TRUE(again->IsEqual(cs.get())) << text::ToUtf8(ours);
        EXPECT_EQ(FormatWkt(*again, false), ours);
    }
}

// PROJ reads what we write as the same system: its projection of the
// fixture points from our text agrees with the table.
TEST_F(WktTest, ProjReadsOurText) {
    ASSERT_TRUE(HaveTool("projinfo") && HaveTool("cct"))
        << "proj-bin not installed: run tools/setup";
    for (const auto& c : kPrjCases) {
        if (c.code == 0 || c.code == 43000) continue;  // see below
        SCOPED_TRACE(c.name);
        CWktCoordSys w;
        ASSERT_TRUE(w.ReadPrjFile(text::FromUtf8(std::string("\\prj\\") + c.name + ".prj")));
        auto cs = w.CreateProjection();
        const std::string wkt = text::ToUtf8(FormatWkt(*cs, false));
        std::string op = RunTool("projinfo -q -o PROJ --single-line '" + wkt + "' 2>&1");
        ASSERT_NE(op.find("+proj="), std::string::npos) << op;
        // PROJ adds its own shift for a datum it knows by name; not ours to test.
        op = op.substr(0, op.find("+type=crs"));
        const size_t tw = op.find("+towgs84=");
        if (tw != std::string::npos) op.erase(tw, op.find(' ', tw) - tw);
        const auto t = crs_test::ReadReferenceTable(std::string("prj/") + c.name);
        // One cct run for the whole table.
        std::string points;
        for (const auto& r : t.rows)
            points += std::to_string(r[0]) + " " + std::to_string(r[1]) + " 0 0\\n";
        std::istringstream got(RunTool("printf '%b' '" + points + "' | cct -d 6 " + op));
        for (const auto& r : t.rows) {
            std::string line;
            ASSERT_TRUE(std::getline(got, line)) << op;
            double x = 0, y = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &x, &y), 2) << line;
            EXPECT_NEAR(x, r[2], 0.001) << op;
            EXPECT_NEAR(y, r[3], 0.001) << op;
        }
    }
    // Geographic texts are read as geographic systems on their spheroid.
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    g.SetNames(u"GCS_WGS_1984", g.GetProjectedName());
    const std::string geo = RunTool("projinfo -q -o PROJ --single-line '" +
                                    text::ToUtf8(FormatWkt(g, false)) + "' 2>&1");
    EXPECT_NE(geo.find("+proj=longlat"), std::string::npos) << geo;
}

TEST_F(WktTest, DefaultTextAndDialectVariants) {
    auto cs = Parse(kDefaultCoordSysWkt);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->GetProjectionCode(), 43000);
    EXPECT_EQ(cs->GetEllipsoid().a, 6378137.0);
    EXPECT_EQ(cs->GetEllipsoid().f, 1.0 / 298.257223563);
    EXPECT_EQ(cs->GetPrimeMeridian().code, 8901);
    EXPECT_EQ(cs->GetGeographicUnit().code, 9102);
    EXPECT_EQ(cs->GetGeographicUnit().factor, 0.017453292519943295);
    // No D_WGS_1984 row in the table: the built-in row's numbers, the text's names.
    EXPECT_EQ(cs->GetDatum().datumName, u"D_WGS_1984");
    EXPECT_EQ(cs->GetDatum().spheroidName, u"WGS_1984");
    EXPECT_TRUE(IsWgs84Identity(cs->GetDatum()));

    const WString utm =
        u"PROJCS[\"UTM\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
        u"6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]],"
        u"PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000],"
        u"PARAMETER[\"False_Northing\",0],PARAMETER[\"Central_Meridian\",-117],"
        u"PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0],"
        u"UNIT[\"Meter\",1]]";
    auto ref = Parse(utm);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(FormatWkt(*ref, false), utm);  // our own form, byte for byte
    auto variant = [&](auto edit) {
        WString s = utm;
        edit(s);
        return s;
    };
    const WString variants[] = {
        variant([](WString& s) {
            for (auto& c : s) c = c == u'[' ? u'(' : c == u']' ? u')' : c;
        }),
        variant([](WString& s) {
            for (auto& c : s) c = c == u'"' ? u'\'' : c;
        }),
        variant([](WString& s) {
            for (const WStringView k : {u"PROJCS", u"GEOGCS", u"DATUM", u"PARAMETER", u"UNIT"})
                for (size_t p; (p = s.find(k)) != WString::npos;)
                    s.replace(p, k.size(), text::ToLower(k));
        }),
        variant([](WString& s) {
            for (size_t p = 0; (p = s.find(u",", p)) != WString::npos; p += 3)
                s.replace(p, 1, u",\r\n ");
        }),
        u"\u00EF\u00BB\u00BF" + utm,               // a UTF-8 byte-order mark read byte by byte
        utm + u",AUTHORITY[\"EPSG\",\"32611\"]]",  // after the UNIT: ignored
        // Nodes passed over wherever they stand.
        variant([](WString& s) {
            s.replace(s.find(u",298.257223563]"), 15,
                      u",298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],TOWGS84[0,0,0,0,0,0,0]");
            s.replace(s.find(u"],PRIMEM"), 1, u",AUTHORITY[\"EPSG\",\"6326\"]]");
            s.replace(s.find(u"],PROJECTION"), 1,
                      u",AXIS[\"Lat\",NORTH],AXIS[\"Lon\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]");
            s.replace(s.find(u",UNIT[\"Meter\""), 0,
                      u",EXTENSION[\"PROJ4\",\"+proj=utm +zone=11\"]");
            s.insert(s.find(u",PROJECTION"), u",AUTHORITY[\"EPSG\",\"4326\"]");
        }),
        // The UNIT first, as some writers put it.
        variant([](WString& s) {
            const WString unit = u",UNIT[\"Meter\",1]";
            s.erase(s.find(unit), unit.size());
            s.insert(s.find(u",PROJECTION"), unit);
        }),
    };
    for (const auto& v : variants) {
        auto cs2 = Parse(v);
        ASSERT_NE(cs2, nullptr) << text::ToUtf8(v);
        EXPECT_TRUE(cs2->IsEqual(ref.get())) << text::ToUtf8(v);
    }
}

// Units in the registry's spelling take the program's codes (the map's
// scale and the measure units follow them) and are written in its names.
TEST_F(WktTest, TheRegistrysUnitNamesTakeTheProgramsCodes) {
    const struct {
        const char* name;
        int32_t unit;
        const WChar* written;
    } cases[] = {
        {"n13250i", 9001, u",UNIT[\"Meter\",1]]"},
        {"epsg_ca_v_us_feet", 9003, u",UNIT[\"Foot_US\",0.304800609601219]]"},
        {"epsg_ntf_paris_lambert2", 9001, u",UNIT[\"Meter\",1]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWktCoordSys w;
        ASSERT_TRUE(w.ReadPrjFile(text::FromUtf8(std::string("\\prj\\") + c.name + ".prj")));
        auto cs = w.CreateProjection();
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->GetProjectionUnit().code, c.unit);
        const WString written = FormatWkt(*cs, false);
        EXPECT_EQ(written.substr(written.size() - WString(c.written).size()), c.written);
    }
}

TEST_F(WktTest, GrammarFailures) {
    const WString good = kDefaultCoordSysWkt;
    auto without = [&](WStringView what, WStringView with) {
        WString s = good;
        s.replace(s.find(what), what.size(), with);
        return s;
    };
    const WString bad[] = {
        u"",
        u"GEOGCS",
        u"GEOGCS [\"x\",DATUM[\"d\",SPHEROID[\"s\",1,2]],PRIMEM[\"G\",0],UNIT[\"Degree\",1]]",
        without(u",UNIT[\"Degree\",0.017453292519943295]", u""),
        without(u"PRIMEM", u"PRIME"),
        u"PROJCS[\"p\"," + good + u",PROJECTION[\"Transverse_Mercator\"]]",  // no UNIT
        u"PROJCS[\"p\"," + good + u",PROJECTION[\"x\"],FOO[\"E\",\"1\"],UNIT[\"Meter\",1]]",
        u"PROJCS[\"p\"," + good + u",PROJECTION[\"x\"],PROJECTION[\"y\"],UNIT[\"Meter\",1]]",
        u"PROJCS[\"p\"," + good + u",UNIT[\"Meter\",1],UNIT[\"Meter\",1],PROJECTION[\"x\"]]",
        u"PROJCS[\"p\"," + good + u",UNIT[\"Meter\",1]]",  // no PROJECTION
        u"VERTCS[\"v\"]",
        good.substr(0, 40),  // cut short
        u"GEOGCS[\"unterminated",
        // Values no coordinate system has.
        without(u"6378137", u"0"),
        without(u"6378137", u"-6378137"),
        without(u"298.257223563", u"0.5"),
        without(u"298.257223563", u"-298.257223563"),
        without(u"\"Greenwich\",0", u"\"Greenwich\",1e999"),
    };
    for (const auto& s : bad) {
        CWktCoordSys w;
        EXPECT_FALSE(w.ParseWkt(s)) << text::ToUtf8(s);
        EXPECT_EQ(w.CreateProjection(), nullptr);
    }
}

TEST_F(WktTest, ParametersNamesAndSpheres) {
    const WString geog =
        u"GEOGCS[\"G\",DATUM[\"D_Mine\",SPHEROID[\"S_Mine\",6378388,297]],"
        u"PRIMEM[\"Local\",1.5],UNIT[\"Unitish\",0.0174532925199433]]";
    auto build = [&](const WString& proj, const WString& params) {
        return u"PROJCS[\"P\"," + geog + u",PROJECTION[\"" + proj + u"\"]" + params +
               u",UNIT[\"Furlong\",201.168]]";
    };
    // Latitude_Of_Center is not read; Central_Parallel is.
    auto lcc =
        Parse(build(u"lambert_conformal_conic",
                    u",PARAMETER[\"Standard_Parallel_1\",40],PARAMETER[\"Scale_Factor\",0.999],"
                    u"PARAMETER[\"Latitude_Of_Center\",33]"));
    ASSERT_NE(lcc, nullptr);
    EXPECT_EQ(lcc->GetProjectionCode(), 43020);
    EXPECT_EQ(lcc->GetParameters().latitudeOfOrigin, 0.0);
    EXPECT_EQ(lcc->GetParameters().standardParallel2, 40.0);  // one parallel: SP2 = SP1
    EXPECT_EQ(lcc->GetProjectionUnit().factor, 201.168);
    // Names without codes are kept and written back.
    const WString written = FormatWkt(*lcc, false);
    EXPECT_NE(written.find(u"DATUM[\"D_Mine\",SPHEROID[\"S_Mine\",6378388,297]]"), WString::npos);
    EXPECT_NE(written.find(u"PRIMEM[\"Local\",1.5]"), WString::npos);
    EXPECT_NE(written.find(u"UNIT[\"Unitish\",0.0174532925199433]"), WString::npos);
    EXPECT_NE(written.find(u"PARAMETER[\"Scale_Factor\",0.999]"), WString::npos);
    EXPECT_NE(written.find(u"UNIT[\"Furlong\",201.168]]"), WString::npos);
    auto lcc2 =
        Parse(build(u"Lambert_Conformal_Conic_2SP", u",PARAMETER[\"Central_Parallel\",33]"));
    EXPECT_EQ(lcc2->GetParameters().latitudeOfOrigin, 33.0);
    // NZMG from desktop tools names its meridian Longitude_Of_Origin.
    auto nzmg = Parse(build(u"New_Zealand_Map_Grid", u",PARAMETER[\"Longitude_Of_Origin\",173]"));
    EXPECT_EQ(nzmg->GetParameters().centralMeridian, 173.0);
    // The unknown projection keeps its name and parameters in order.
    const WString merc =
        build(u"Mercator", u",PARAMETER[\"False_Easting\",7],PARAMETER[\"Odd\",-2.5]");
    auto unknown = Parse(merc);
    EXPECT_EQ(unknown->GetProjectionCode(), 0);
    EXPECT_EQ(FormatWkt(*unknown, false), merc);
    // rf 0 is a sphere, written back as 0.
    auto sphere = Parse(
        u"GEOGCS[\"G\",DATUM[\"D\",SPHEROID[\"S\",6371000,0]],PRIMEM[\"Greenwich\",0],"
        u"UNIT[\"Degree\",0.0174532925199433]]");
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetEllipsoid().f, 0.0);
    EXPECT_NE(FormatWkt(*sphere, false).find(u"6371000,0]"), WString::npos);
    // Every name of the cylindrical equal-area is read; the one every other
    // reader knows is written. "Behrmann" is true to scale at 30 degrees
    // unless it names its parallel (PROJ reads it so).
    const struct {
        const char16_t* name;
        const char16_t* parameters;
        double parallel;
    } cylinders[] = {
        {u"Cylindrical_Equal_Area", u",PARAMETER[\"Standard_Parallel_1\",30]", 30},
        {u"Cylindrical_EqArea", u",PARAMETER[\"Standard_Parallel_1\",30]", 30},
        {u"Behrmann", u",PARAMETER[\"Central_Meridian\",10]", 30},
        {u"behrmann", u",PARAMETER[\"Standard_Parallel_1\",45]", 45},
    };
    for (const auto& c : cylinders) {
        SCOPED_TRACE(text::ToUtf8(c.name));
        auto cea = Parse(build(c.name, c.parameters));
        EXPECT_EQ(cea->GetProjectionCode(), 43034);
        EXPECT_EQ(cea->GetParameters().standardParallel1, c.parallel);
        const WString written = FormatWkt(*cea, false);
        EXPECT_NE(written.find(u"PROJECTION[\"Cylindrical_Equal_Area\"]"), WString::npos);
        EXPECT_NE(written.find(u"Standard_Parallel_1\"," + text::Format(u"%g", c.parallel)),
                  WString::npos)
            << text::ToUtf8(written);
    }
    // A polar stereographic at the pole projects; with its standard parallel
    // elsewhere it is kept by name and the reader says it is not supported.
    struct Polar {
        const char16_t* parameters;
        int32_t code;
    } polar[] = {
        {u",PARAMETER[\"Latitude_Of_Origin\",90],PARAMETER[\"Scale_Factor\",0.994]", 43026},
        {u",PARAMETER[\"Latitude_Of_Origin\",-90]", 43026},
        {u",PARAMETER[\"Standard_Parallel_1\",-90],PARAMETER[\"Latitude_Of_Origin\",-90]", 43026},
        {u",PARAMETER[\"Standard_Parallel_1\",-71]", 0},
        {u",PARAMETER[\"Latitude_Of_Origin\",-90],PARAMETER[\"Standard_Parallel_1\",-71]", 0},
        {u",PARAMETER[\"Latitude_Of_Origin\",89.5]", 0},
    };
    for (const Polar& c : polar) {
        SCOPED_TRACE(text::ToUtf8(c.parameters));
        CWktCoordSys w;
        ASSERT_TRUE(w.ParseWkt(build(u"Polar_Stereographic", c.parameters)));
        auto cs = w.CreateProjection();
        EXPECT_EQ(cs->GetProjectionCode(), c.code);
        EXPECT_EQ(w.m_projectionSupported, c.code != 0);
    }
    // The other names desktop tools give it, with the pole as standard parallel.
    struct Named {
        const char16_t* name;
        const char16_t* parameters;
        int32_t code;
    } named[] = {
        {u"Stereographic_North_Pole", u",PARAMETER[\"Standard_Parallel_1\",90]", 43026},
        {u"Stereographic_South_Pole", u",PARAMETER[\"Standard_Parallel_1\",-90]", 43026},
        {u"Stereographic_South_Pole", u",PARAMETER[\"Standard_Parallel_1\",-71]", 0},
    };
    for (const Named& c : named) {
        SCOPED_TRACE(text::ToUtf8(c.parameters));
        CWktCoordSys w;
        ASSERT_TRUE(w.ParseWkt(build(c.name, c.parameters)));
        auto cs = w.CreateProjection();
        EXPECT_EQ(cs->GetProjectionCode(), c.code);
        EXPECT_EQ(w.m_projectionSupported, c.code != 0);
        if (c.code == 0) continue;
        // True to scale at the pole: 1 degree from it lies 111.7 km out (in furlongs).
        double x, y;
        cs->GeographicToProjected(0, std::copysign(89, cs->GetParameters().latitudeOfOrigin), &x,
                                  &y);
        EXPECT_NEAR(std::hypot(x, y) * 201.168, 111700, 20) << x << " " << y;
    }
    CWktCoordSys known;
    ASSERT_TRUE(known.ParseWkt(build(u"Transverse_Mercator", u"")));
    known.CreateProjection();
    EXPECT_TRUE(known.m_projectionSupported);
}

// A geographic system whose layer extent leaves the globe's range holds data
// of another system under a wrong .prj.
TEST_F(WktTest, GeographicSystemsRefuseExtentsOffTheGlobe) {
    CGeographic degrees;
    degrees.SetDatum(Wgs84Datum());
    EXPECT_TRUE(degrees.CanHoldExtent(-180, -90, 180, 90));
    EXPECT_TRUE(degrees.CanHoldExtent(-122.5, 37.7, -122.3, 37.9));
    EXPECT_FALSE(degrees.CanHoldExtent(500000, 4100000, 510000, 4200000));
    EXPECT_FALSE(degrees.CanHoldExtent(170, 10, 190, 20));
    EXPECT_FALSE(degrees.CanHoldExtent(10, -91, 20, 0));
    EXPECT_TRUE(degrees.CanHoldExtent(NAN, NAN, NAN, NAN));
    CGeographic grads;
    grads.SetDatum(Wgs84Datum());
    ASSERT_TRUE(grads.SetGeographicUnit(9105));  // grads
    EXPECT_TRUE(grads.CanHoldExtent(-200, -100, 190, 95));
    EXPECT_FALSE(grads.CanHoldExtent(-201, 0, 0, 0));
    auto utm = Parse(
        u"PROJCS[\"U\",GEOGCS[\"G\",DATUM[\"D_WGS_1984\",SPHEROID[\"S\",6378137,298.257223563]],"
        u"PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]],"
        u"PROJECTION[\"Transverse_Mercator\"],UNIT[\"Meter\",1]]");
    ASSERT_NE(utm, nullptr);
    EXPECT_TRUE(utm->CanHoldExtent(500000, 4100000, 510000, 4200000));
}

TEST_F(WktTest, XmlEscaping) {
    CGeographic g;
    g.SetDatum(Wgs84Datum());
    g.SetNames(u"A&B <C> 'D\"", g.GetProjectedName());
    const WString x = FormatWkt(g, true);
    EXPECT_EQ(x.substr(0, 63), u"GEOGCS[&quot;A&amp;B &lt;C&gt; &apos;D&quot;&quot;,DATUM[&quot;");
    EXPECT_EQ(x.find(u'"'), WString::npos);
    EXPECT_EQ(x.find(u'\''), WString::npos);
}

TEST_F(WktTest, PrjFilesAreLatin1Bytes) {
    CTransverseMercator tm;
    tm.SetDatum(Wgs84Datum());
    tm.SetUtmZone(11);
    // Past U+00FF a character is '?': the low bytes of U+0122 and U+0100 are
    // a quote and a zero, which would leave a file no one can read.
    tm.SetNames(u"GCS_WGS_1984", u"Zone \u00B0 \u0141 \u0122 \u0100");
    ASSERT_TRUE(WritePrjFile(u"\\out.prj", tm));
    std::string bytes;
    ASSERT_TRUE(fs::ReadWholeFile(u"\\out.prj", &bytes));
    EXPECT_EQ(bytes.substr(0, 22), "PROJCS[\"Zone \xB0 ? ? ?\",");
    EXPECT_NE(bytes.back(), '\n');
    CWktCoordSys w;
    ASSERT_TRUE(w.ReadPrjFile(u"\\out.prj"));
    EXPECT_EQ(w.m_projcsName, u"Zone \u00B0 ? ? ?");
    EXPECT_EQ(w.m_centralMeridian, -117.0);
    EXPECT_FALSE(w.ReadPrjFile(u"\\missing.prj"));
}

}  // namespace

namespace {

// A datum the table does not know keeps its names but is reported to the
// caller, through the call and the member alike; a known one is not.
TEST_F(WktTest, UnknownDatumIsReportedToTheCaller) {
    const WString known =
        u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"WGS84\",SPHEROID[\"WGS_1984\",6378137.0,"
        u"298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    WString unknown = known;
    unknown.replace(unknown.find(u"\"WGS84\""), 7, u"\"D_Nowhere_1950\"");
    for (const auto& [text, found] : {std::pair{known, true}, std::pair{unknown, false}}) {
        CWktCoordSys w;
        ASSERT_TRUE(w.ParseWkt(text));
        bool datumFound = !found;
        auto cs = w.CreateProjection(&datumFound);
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(datumFound, found);
        EXPECT_EQ(w.m_datumFound, found);
        if (!found) EXPECT_EQ(cs->GetDatum().datumName, u"D_Nowhere_1950");
    }
}

}  // namespace

namespace {

long PeakKilobytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Systems as PROJ's projinfo prints them in the two WKT1 dialects
// (tools/prj_dialects.sh: CODE.desktop.prj, CODE.registry.prj) with points cs2cs
// projected on the system's own datum (CODE.csv). Each text is read and
// projected within a millimetre of cs2cs, or refused as a system the program
// cannot compute (projection code 0, not supported), never misread. The two
// texts of a code that are both read are one system, their datums found in
// the shipped table alike. The projection codes each dialect's text gets:
struct DialectCase {
    int code;
    int32_t desktop, registry;  // 0: refused
};
const DialectCase kDialectCases[] = {
    // Geographic in degrees, two on the meridian of Jakarta and one on
    // Ferro's (whose datum the dialects name apart).
    {4326, 43000, 43000},
    {4267, 43000, 43000},
    {4269, 43000, 43000},
    {4230, 43000, 43000},
    {4277, 43000, 43000},
    {4314, 43000, 43000},
    {4283, 43000, 43000},
    {4612, 43000, 43000},
    {4258, 43000, 43000},
    {4813, 43000, 43000},
    {4820, 43000, 43000},
    {5229, 43000, 43000},
    // Geographic in grads: refused rather than taken as degrees.
    {4807, 0, 0},
    {4810, 0, 0},
    {4816, 0, 0},
    // Transverse Mercator in metres, international, US survey, Clarke's and
    // Gold Coast feet; Gauss-Kruger under its own name and as the other
    // dialect writes it.
    {32611, 43006, 43006},
    {32733, 43006, 43006},
    {26711, 43006, 43006},
    {25832, 43006, 43006},
    {2193, 43006, 43006},
    {27700, 43006, 43006},
    {3006, 43006, 43006},
    {2223, 43006, 43006},
    {2236, 43006, 43006},
    {5589, 43006, 43006},
    {2136, 43006, 43006},
    {31466, 43005, 43006},
    {31467, 43005, 43006},
    {31468, 43005, 43006},
    {28404, 43005, 43006},
    {2398, 43005, 43006},
    // Lambert conformal conic with two parallels and one (in grads on the
    // meridian of Paris, in Clarke's feet).
    {2154, 43020, 43020},
    {2229, 43020, 43020},
    {31370, 43020, 43020},
    {3034, 43020, 43020},
    {27572, 43020, 43020},
    {27561, 43020, 43020},
    {24100, 43020, 43020},
    {24200, 43020, 43020},
    {3338, 43007, 43007},
    {5070, 43007, 43007},
    {3577, 43007, 43007},
    {27200, 43040, 43040},
    // One dialect names this equal-area cylinder "Behrmann".
    {6933, 43034, 43034},
    {32661, 43026, 43026},
    {32761, 43026, 43026},
    {28992, 43038, 43038},
    {2953, 43038, 43038},
    {3844, 43038, 43038},
    // Methods the program does not compute: Mercator, Lambert azimuthal,
    // polar stereographic off the pole, Krovak, Cassini, the south-oriented
    // transverse Mercator, Hotine.
    {3857, 0, 0},
    {3035, 0, 0},
    {3031, 0, 0},
    {3413, 0, 0},
    {5514, 0, 0},
    {2314, 0, 0},
    {29371, 0, 0},
    {3375, 0, 0},
};

TEST_F(WktTest, BothDialectsOfEachSystemReadAsCs2csProjectsThem) {
    fs::AddMount(u"\\dialects", std::string(ZN_TEST_DATA) + "/crs/dialects");
    fs::AddMount(u"\\sys", std::string(ZN_SOURCE_DIR) + "/data/System");
    ASSERT_TRUE(SetDatumTableFile(u"\\sys\\znDatums.dbf"));
    for (const auto& c : kDialectCases) {
        const std::string code = std::to_string(c.code);
        SCOPED_TRACE("EPSG:" + code);
        const auto t = crs_test::ReadReferenceTable("dialects/" + code);
        std::unique_ptr<CCoordSys> cs[2];
        bool found[2] = {};
        for (int d = 0; d < 2; ++d) {
            const char* dialect = d == 0 ? ".desktop" : ".registry";
            const int32_t expected = d == 0 ? c.desktop : c.registry;
            SCOPED_TRACE(dialect);
            CWktCoordSys w;
            ASSERT_TRUE(w.ReadPrjFile(text::FromUtf8("\\dialects\\" + code + dialect + ".prj")));
            cs[d] = w.CreateProjection(&found[d]);
            ASSERT_NE(cs[d], nullptr);
            EXPECT_EQ(cs[d]->GetProjectionCode(), expected);
            EXPECT_EQ(w.m_projectionSupported, expected != 0);
            if (expected == 0) continue;
            for (const auto& r : t.rows) {
                double x, y;
                cs[d]->GeographicToProjected(r[0], r[1], &x, &y);
                // A millimetre in the system's unit (a degree is some 111 km).
                const double tolerance =
                    expected == 43000 ? 1e-8 : 0.001 / cs[d]->GetProjectionUnit().factor;
                EXPECT_NEAR(x, r[2], tolerance) << r[0] << " " << r[1];
                EXPECT_NEAR(y, r[3], tolerance) << r[0] << " " << r[1];
            }
        }
        EXPECT_EQ(found[0], found[1]);
        if (c.desktop && c.registry) {
            EXPECT_TRUE(cs[0]->IsEqual(cs[1].get()));
            EXPECT_TRUE(cs[1]->IsEqual(cs[0].get()));
            if (found[0]) EXPECT_EQ(cs[0]->GetDatum(), cs[1]->GetDatum());
        }
    }
    SetDatumTableFile(u"");
}

// A quoted text ends at the quote that opened it: an apostrophe inside
// double quotes is part of a name (and a double quote inside apostrophes).
TEST_F(WktTest, ApostrophesAndQuotesInsideNames) {
    const WString geogcs =
        u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,"
        u"298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]";
    auto projcs = [&](const WString& name, const WString& unit) {
        return u"PROJCS[\"" + name + u"\"," + geogcs +
               u",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000],"
               u"PARAMETER[\"Central_Meridian\",-117],PARAMETER[\"Scale_Factor\",0.9996],"
               u"UNIT[" +
               unit + u"]]";
    };
    // The text in apostrophes, with `@` in it standing for a double quote.
    auto swapQuotes = [](WString s) {
        for (WChar& ch : s) ch = ch == u'"' ? u'\'' : ch == u'@' ? u'"' : ch;
        return s;
    };
    const struct {
        const char* what;
        WString text;
        const WChar* projcsName;
        const WChar* unitName;
        int32_t unitCode;
        double unitFactor;
    } cases[] = {
        {"the registry's name of Clarke's foot", projcs(u"Grid", u"\"Clarke's foot\",0.3047972654"),
         u"Grid", u"Clarke's foot", GetCrsCodeFromName(u"Foot_Clarke"), 0.3047972654},
        {"Clarke's link", projcs(u"Grid", u"\"Clarke's link\",0.201166195164"), u"Grid",
         u"Clarke's link", -1, 0.201166195164},
        {"a system's name", projcs(u"Joe's grid", u"\"Meter\",1"), u"Joe's grid", u"Meter", 9001,
         1.0},
        {"apostrophes in several names", projcs(u"Joe's grid", u"\"Clarke's foot\",0.3047972654"),
         u"Joe's grid", u"Clarke's foot", GetCrsCodeFromName(u"Foot_Clarke"), 0.3047972654},
        {"a double quote inside apostrophes", swapQuotes(projcs(u"The @new@ grid", u"\"Meter\",1")),
         u"The \"new\" grid", u"Meter", 9001, 1.0},
        {"apostrophes around a name with brackets and commas",
         swapQuotes(projcs(u"Grid [A, @B@]", u"\"Meter\",1")), u"Grid [A, \"B\"]", u"Meter", 9001,
         1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWktCoordSys w;
        ASSERT_TRUE(w.ParseWkt(c.text)) << text::ToUtf8(c.text);
        EXPECT_EQ(w.m_projcsName, c.projcsName);
        EXPECT_EQ(w.m_linearUnitName, c.unitName);
        EXPECT_EQ(w.m_centralMeridian, -117.0);
        auto cs = w.CreateProjection();
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->GetProjectionCode(), 43006);
        EXPECT_EQ(cs->GetProjectionUnit().code, c.unitCode);
        EXPECT_EQ(cs->GetProjectionUnit().factor, c.unitFactor);
        // Positions in the unit of the text: 1 km east of the meridian.
        double lon, lat;
        cs->ProjectedToGeographic(500000 + 1000 / c.unitFactor, 0, &lon, &lat);
        EXPECT_NEAR(lon, -117 + 1000 / 6378137.0 / 0.9996 * 180 / M_PI, 1e-9);
    }
}

// Longitudes and latitudes in any unit but the degree are refused as a
// system the program cannot compute, and written back as they came; in
// degrees nothing changes.
TEST_F(WktTest, GeographicSystemsInGradsAreRefused) {
    const WString degrees =
        u"GEOGCS[\"GCS_NTF_Paris\",DATUM[\"D_NTF\",SPHEROID[\"Clarke_1880_IGN\",6378249.2,"
        u"293.466021293627]],PRIMEM[\"Paris\",2.33722917],UNIT[\"Degree\",0.0174532925199433]]";
    WString grads = degrees;
    grads.replace(grads.find(u"UNIT["), WString::npos, u"UNIT[\"Grad\",0.0157079632679489]]");
    WString none = degrees;
    none.replace(none.find(u"UNIT["), WString::npos, u"UNIT[\"Degree\",0]]");
    CWktCoordSys w;
    ASSERT_TRUE(w.ParseWkt(degrees));
    auto cs = w.CreateProjection();
    EXPECT_TRUE(w.m_projectionSupported);
    EXPECT_EQ(cs->GetProjectionCode(), 43000);
    double x, y;
    cs->GeographicToProjected(2.5, 48, &x, &y);
    EXPECT_NEAR(x, 2.5 - 2.33722917, 1e-12);
    EXPECT_EQ(FormatWkt(*cs, false),
              u"GEOGCS[\"GCS_NTF_Paris\",DATUM[\"D_NTF\",SPHEROID[\"Clarke_1880_IGN\",6378249.2,"
              u"293.466021293627]],PRIMEM[\"Paris\",2.33722917],UNIT[\"Degree\","
              u"0.0174532925199433]]");
    for (const WString& refused : {grads, none}) {
        CWktCoordSys r;
        ASSERT_TRUE(r.ParseWkt(refused)) << text::ToUtf8(refused);
        auto unknown = r.CreateProjection();
        ASSERT_NE(unknown, nullptr);
        EXPECT_FALSE(r.m_projectionSupported) << text::ToUtf8(refused);
        EXPECT_EQ(unknown->GetProjectionCode(), 0);
        EXPECT_EQ(FormatWkt(*unknown, false), refused);
    }
    // A projected system whose angles are in a unit of no size: its
    // parameters cannot be read, so it is kept as an unknown projection
    // (never computed in degrees) and written back as it came.
    for (const WChar* factor : {u"0", u"-0.0174532925199433"}) {
        WString geogcs = degrees;
        geogcs.replace(geogcs.find(u"UNIT["), WString::npos,
                       u"UNIT[\"Degree\"," + WString(factor) + u"]]");
        const WString projected =
            u"PROJCS[\"NTF_Lambert_II\"," + geogcs +
            u",PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_Easting\",600000],"
            u"PARAMETER[\"Central_Meridian\",0],PARAMETER[\"Standard_Parallel_1\",46.8],"
            u"PARAMETER[\"Scale_Factor\",0.99987742],UNIT[\"Meter\",1]]";
        SCOPED_TRACE(text::ToUtf8(projected));
        CWktCoordSys r;
        ASSERT_TRUE(r.ParseWkt(projected));
        auto unknown = r.CreateProjection();
        ASSERT_NE(unknown, nullptr);
        EXPECT_FALSE(r.m_projectionSupported);
        EXPECT_EQ(unknown->GetProjectionCode(), 0);
        EXPECT_EQ(FormatWkt(*unknown, false), projected);
    }
}

// A file larger than any real .prj is refused before a byte of it is read:
// the process's peak memory does not grow by its size.
TEST_F(WktTest, APrjFileOverOneMebibyteIsRefusedUnread) {
    const std::string host = root_ + "/big.prj";
    const std::string text = text::ToUtf8(kDefaultCoordSysWkt);
    auto write = [&](uint64_t size) {
        std::filesystem::remove(host);
        {
            std::ofstream out(host, std::ios::binary);
            out << text;
        }
        std::filesystem::resize_file(host, size);  // zeros after the text
    };
    write(CWktCoordSys::kMaxPrjFileBytes);
    CWktCoordSys w;
    EXPECT_TRUE(w.ReadPrjFile(u"\\big.prj"));  // ends at its first zero
    EXPECT_EQ(w.m_geogcsName, u"GCS_WGS_1984");
    write(CWktCoordSys::kMaxPrjFileBytes + 1);
    EXPECT_FALSE(w.ReadPrjFile(u"\\big.prj"));
    write(uint64_t{1} << 30);  // sparse: costs no disk
    const long before = PeakKilobytes();
    EXPECT_FALSE(w.ReadPrjFile(u"\\big.prj"));
    const long grown = PeakKilobytes() - before;
    EXPECT_LT(grown, 16 * 1024);
    std::printf("[ measured ] 1 GiB .prj refused; peak memory grew by %ld KiB\n", grown);
    std::filesystem::remove(host);
}

}  // namespace
