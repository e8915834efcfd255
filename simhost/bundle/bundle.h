// What AutoCAD's autoloader reads of an application bundle (NAME.bundle with
// its PackageContents.xml), and which of its modules a running AutoCAD takes.
#pragma once

#include <string>
#include <vector>

namespace sim {

// A release series as ACADVER names it: R24.1 is major 24, minor 1.
struct Series {
    int major = 0;
    int minor = 0;
    bool hasMinor = true;  // "R24" in a range: the whole of release 24
};
bool parseSeries(const std::wstring& text, Series& series);
std::wstring seriesText(const Series& series);
// The product year of a series (R24.1: 2022), or 0 for one we do not know.
int productYear(const Series& series);
// The series of an AutoCAD product year, as productYear reads it back.
Series seriesOfYear(int year);

struct BundleCommand {
    std::wstring global, local;
};

// One ComponentEntry and the requirements that apply to it.
struct BundleModule {
    std::wstring bundleName;     // the bundle it comes from
    std::wstring appName;
    std::wstring moduleName;     // as written: ./Contents/kelpora_2021.arx
    std::string path;            // on disk, every link resolved
    std::string folder;          // the bundle's, resolved: where the file must still lie when loaded
    std::wstring seriesMin, seriesMax;
    bool loadOnCommand = false;
    std::wstring group;
    std::vector<BundleCommand> commands;
    bool servesWin64AutoCAD = false;  // OS and Platform admit 64-bit AutoCAD
};

struct Bundle {
    std::wstring name;                 // the folder's name, kelpora.bundle
    std::vector<BundleModule> modules; // in the file's order
};

// Reads DIR/PackageContents.xml; false with the reason when it cannot.
bool readBundle(const std::string& dir, Bundle& bundle, std::wstring& error);
// Whether the module's requirements admit 64-bit AutoCAD of that series.
bool serves(const BundleModule& module, const Series& series);

}  // namespace sim
