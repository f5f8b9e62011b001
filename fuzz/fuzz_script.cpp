// Setup scripts from hostile input: every pass of the runner over the text
// (with a host that only checks what it is handed), the parameter splitter,
// and the text view's conversions must stay inside their buffers; whatever
// reaches Delete or a shortcut's folder and name is checked to stay inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/grow_array.h"
#include "common/process_state.h"
#include "frame/html_text.h"
#include "script/inside_path.h"
#include "script/script_state.h"
#include "script/setup_script.h"

namespace {

class CheckingHost final : public ScriptHost {
public:
    void setTitle(const char* title) override { touch(title); }
    void showDestination(const char* folder, const char* scriptPath) override {
        touch(folder);
        touch(scriptPath);
    }
    bool programFilesFolder(char* out, size_t size) override {
        std::strncpy(out, "C:\\Program Files", size - 1);
        out[size - 1] = 0;
        return true;
    }
    void recallPath(char* folder) override { touch(folder); }
    void runProgram(const char* commandLine, bool) override { touch(commandLine); }
    void chooseTempFolder() override {}
    bool askYesNo(const char* question, const char* title) override {
        if (std::strlen(question) > 2048) std::abort();
        touch(title);
        return (std::strlen(question) & 1) != 0;
    }
    void endStartDialog() override {}
    void createShortcut(const ScriptParameters& p) override {
        for (int i = 0; i < kScriptParameterCount; i++) touch(p.item[i]);
    }
    void deleteMatches(const char* value) override {
        // What staysInside lets through has no way up or out: no root, no
        // drive or stream, and no component that Windows, which drops a
        // component's trailing dots and blanks, reads as "." or "..".
        if (!staysInside(value)) return;
        if (value[0] == '\\' || value[0] == '/' || std::strchr(value, ':') != nullptr) std::abort();
        const char* start = value;
        for (const char* p = value;; p++) {
            if (*p != 0 && *p != '\\' && *p != '/') continue;
            const char* end = p;
            while (end > start && (end[-1] == '.' || end[-1] == ' ')) end--;
            if (end == start) std::abort();
            if (*p == 0) break;
            start = p + 1;
        }
    }

private:
    static void touch(const char* s) {
        if (std::strlen(s) >= kScriptTextSize) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetProcessState();
    resetScriptState();
    std::vector<char> text(data, data + size);
    text.push_back(0);

    CheckingHost host;
    int silentMode = size > 0 ? data[0] % 3 : 0;
    bool overwriteAll = false, skipAllExisting = false;
    ScriptOptions options = {silentMode, size > 1 && (data[1] & 1), "", overwriteAll, skipAllExisting};
    for (int pass = 0; pass < kScriptPassCount; pass++)
        runSetupScript(host, options, text.data(), static_cast<ScriptPass>(pass));

    // The texts the dialogs would show, through both conversions.
    for (HeapText* t : {&gScript.introText, &gScript.licenseText}) {
        if (t->text == nullptr) continue;
        std::vector<char> buffer(htmlBufferSize(t->length));
        std::memcpy(buffer.data(), t->text, t->length + 1);
        if (!hasClosingTag(buffer.data())) textToHtml(buffer.data(), buffer.size());
        GrowArray<char> plain;
        htmlToPlain(buffer.data(), plain);
    }
    resetScriptState();
    return 0;
}
