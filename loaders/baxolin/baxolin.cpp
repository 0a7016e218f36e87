/*
 * Turns one to three command words into a single AWEMAN operation and shows a message for each
 * call that fails. baxolinMain reads the words into a Request, opens the card, lets runOperation
 * clear a bank, load a bank or load an instrument according to the word count, and closes the
 * card. The two later calls depend on the handle that the open stores. The AweLibrary interface
 * stands between the program and AWEMANAGER, so the same path can run against another
 * implementation.
 */
#include "loaders/baxolin/baxolin.h"

namespace kavu {

namespace {

constexpr char kCaption[] = "BAXOLIN.EXE";
constexpr char kSyntax[] = "\n\nSyntax:  BAXOLIN BankNo [[SrcInst:DstInst] BankFileName]";

struct ResultName {
    int32_t result;
    const char* name;
};

constexpr ResultName kOpenResults[] = {
    {kAweErrDeviceDrvInvalid, "AWE_ERR_DEVICE_DRV_INVALID"},
    {kAweErrAccessNotPermitted, "AWE_ERR_ACCESS_NOT_PERMITTED"},
    {kAweErrVersionInvalid, "AWE_ERR_VERSION_INVALID"},
    {kAweErrDllBusy, "AWE_ERR_DLL_BUSY"},
    {kAweErrSysmemInsufficient, "AWE_ERR_SYSMEM_INSUFFICIENT"},
};

constexpr ResultName kLoadBankResults[] = {
    {kAweErrUseridInvalid, "AWE_ERR_USERID_INVALID"},
    {kAweErrUbankInvalid, "AWE_ERR_UBANK_INVALID"},
    {kAweErrPathnameInvalid, "AWE_ERR_PATHNAME_INVALID"},
    {kAweErrUserObjInvalid, "AWE_ERR_USER_OBJ_INVALID"},
    {kAweErrDeviceBusy, "AWE_ERR_DEVICE_BUSY"},
    {kAweErrResourceInsufficient, "AWE_ERR_RESOURCE_INSUFFICIENT"},
    {kAweErrSysmemInsufficient, "AWE_ERR_SYSMEM_INSUFFICIENT"},
    {kAweErrDramInsufficient, "AWE_ERR_DRAM_INSUFFICIENT"},
};

// The array's length is deduced as N, so a table can grow without a count to update; a code
// missing from it gives the fallback text.
template <size_t N>
std::string namedResult(const ResultName (&names)[N], int32_t result) {
    for (const ResultName& entry : names)
        if (entry.result == result) return entry.name;
    return "unknown error";
}

// The arguments once read: the operation follows from how many words there were.
struct Request {
    size_t words = 0;
    int bank = 1;
    int srcInst = 0;
    int dstInst = 0;
    FileNameBuffer fileName;
};

// Needs at least one word, which baxolinMain has made sure of. Numbers out of range are held, not
// refused: a BankNo of 0 or -4 becomes bank 1. On false the request may be half filled.
bool readRequest(const std::vector<std::string>& words, Request* request) {
    request->words = words.size();
    if (!readHeldNumber(words[0], 1, static_cast<int>(kAweLastUserBank), &request->bank)) return false;
    if (words.size() == 3 && !readHeldPair(words[1], 0, static_cast<int>(kAweLastInstrument),
                                           &request->srcInst, &request->dstInst))
        return false;
    // A name too long for the buffer leaves it empty: the load then reports
    // AWE_ERR_PATHNAME_INVALID instead of loading a cut name.
    if (words.size() >= 2) request->fileName.assign(words.back());
    return true;
}

void report(LoaderUi& ui, uint16_t command, int32_t result) {
    if (result != kAweOk) ui.message(aweResultText(command, result), kCaption);
}

// The command that the number of words asks for, with its result reported.
void runOperation(AweLibrary& library, LoaderUi& ui, uint32_t handle, const Request& request) {
    AweFileDescriptor descriptor;
    // The descriptor points into the request's own buffer, so the request must outlive the calls
    // below.
    descriptor.bufferSize = FileNameBuffer::kSize;
    descriptor.fileName = request.fileName.data();
    switch (request.words) {
        case 1:
            report(ui, kAweClearUserBank, library.manager(handle, kAweClearUserBank, request.bank, 0));
            break;
        case 2:
            report(ui, kAweLoadUserBank,
                   library.manager(handle, kAweLoadUserBank, request.bank, &descriptor));
            break;
        // Three words, since baxolinMain lets through no other count.
        default: {
            descriptor.srcInst = static_cast<uint32_t>(request.srcInst);
            AweInstrumentTarget target;
            target.bankNo = static_cast<uint16_t>(request.bank);
            target.dstInst = static_cast<uint16_t>(request.dstInst);
            report(ui, kAweLoadUserInstr, library.manager(handle, kAweLoadUserInstr, &target, &descriptor));
            break;
        }
    }
}

class LinkedAweman final : public AweLibrary {
public:
    int32_t manager(uint32_t handle, uint16_t command, AweParam param1, AweParam param2) override {
        return AWEMANAGER(handle, command, param1, param2);
    }
};

}  // namespace

AweLibrary& linkedAweman() {
    static LinkedAweman library;
    return library;
}

// Only the open and the bank load name their result; for the other commands the text is the same
// whatever the code, and an unknown command gets the close text.
std::string aweResultText(uint16_t command, int32_t result) {
    switch (command) {
        case kAweOpen:
            return "AWEMAN:AWE_OPEN - " + namedResult(kOpenResults, result);
        case kAweLoadUserBank:
            return "AWEMAN:AWE_LOAD_USER_BANK - " + namedResult(kLoadBankResults, result);
        case kAweClearUserBank:
            return "AWEMAN:AWE_CLEAR_USER_BANK - error";
        case kAweLoadUserInstr:
            return "AWEMAN:AWE_LOAD_USER_INSTR - error";
        case kAweClose:
        default:
            return "AWEMAN:AWE_CLOSE - error";
    }
}

int baxolinMain(const std::vector<std::string>& words, AweLibrary& library, LoaderUi& ui) {
    if (words.empty() || words.size() > 3) {
        ui.message(std::string("Invalid number of arguments!") + kSyntax, kCaption);
        return 0;
    }
    Request request;
    if (!readRequest(words, &request)) {
        // A number that is no number: nothing is done to the card.
        ui.message(std::string("Invalid number!") + kSyntax, kCaption);
        return 0;
    }
    // Starts after the word checks, so their messages come without a wait cursor, and ends on
    // return, after the close.
    WaitCursor wait(ui);
    // Stays 0 when the open fails, since openCard writes it only on success; AWEMANAGER then
    // refuses both later calls with kAweErrUseridInvalid.
    uint32_t handle = 0;
    // After a failed open the operation and the close are still tried, each
    // reporting its own failure.
    report(ui, kAweOpen, library.manager(0, kAweOpen, &handle, 0));
    runOperation(library, ui, handle, request);
    report(ui, kAweClose, library.manager(handle, kAweClose, 0, 0));
    return 0;
}

}  // namespace kavu
