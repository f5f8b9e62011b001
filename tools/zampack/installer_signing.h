// Authenticode signing of a finished installer with osslsigncode. The
// installer is written unsigned into a private folder next to its final
// name; the signed copy is moved to the final name only when osslsigncode
// succeeded, so a failed signing leaves nothing under that name. An
// interrupt, hang-up or termination removes the folder. With several output
// files only the first one written (the self-extracting one) is signed.
#pragma once
#include <string>

namespace zampack {

// The program that signs; a name is looked up on PATH.
constexpr const char* kSigningTool = "osslsigncode";

class InstallerSigning {
public:
    InstallerSigning() = default;
    ~InstallerSigning();  // removes the private folder and what is left in it
    InstallerSigning(const InstallerSigning&) = delete;
    InstallerSigning& operator=(const InstallerSigning&) = delete;

    // Checks that the tool is installed and the two files can be read, then
    // makes the private folder next to finalPath. False with the reason.
    bool prepare(const std::string& finalPath, const std::string& certificate, const std::string& key,
                 std::string& error);
    // Where the unsigned installer is to be written.
    const std::string& unsignedPath() const { return unsignedPath_; }
    // Takes the interrupt, hang-up and termination signals over again after
    // the archive's temporary file was made (whose removal it includes).
    void watchSignals();
    // Signs the unsigned installer and moves the signed one to the final
    // name, as a program (execute bits as the umask allows). False with the
    // reason, and the tool's own words, when signing failed.
    bool sign(std::string& error);

private:
    void cleanUp();

    std::string finalPath_, certificate_, key_, tool_;
    std::string folder_, unsignedPath_, signedPath_;
};

// The full name of the signing tool found on PATH, or "" when none.
std::string findSigningTool();

}  // namespace zampack
