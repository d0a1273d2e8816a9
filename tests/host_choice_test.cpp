// Which host kvirl shows its screen on: what KVIRL_HOST asks, whether the
// terminal is usable, and the chooser that stays with the first candidate
// that has an adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_choice.h"

namespace {

// KVIRL_HOST is matched exactly. A capital letter or a trailing space makes the value UNKNOWN,
// while an unset variable (null) and an empty one both mean ANY.
TEST(HostChoice, KvirlHostValues) {
    struct Case {
        const char* value;
        HostRequest want;
    } cases[] = {
        {nullptr, HostRequest::ANY},       {"", HostRequest::ANY},
        {"window", HostRequest::WINDOW},   {"terminal", HostRequest::TERMINAL},
        {"Window", HostRequest::UNKNOWN},  {"window ", HostRequest::UNKNOWN},
        {"tty", HostRequest::UNKNOWN},     {"web", HostRequest::UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(host_request(c.value), c.want) << (c.value ? c.value : "(unset)");
}

// The decision kvirl takes, for every value of KVIRL_HOST against every
// state of the terminal's input and output and of TERM: the hosts tried, in
// order, and the message for a value it does not know.
TEST(HostChoice, DecisionForEveryEnvironment) {
    // "bogus" is the one value here that maps to UNKNOWN, and the expected message below quotes it
    // literally, so another unknown value needs a message of its own. The loops cover 5 values, 4
    // terminal states and 5 terms: 100 environments.
    const char* values[] = {nullptr, "", "window", "terminal", "bogus"};
    const char* terms[] = {nullptr, "", "dumb", "xterm-256color", "linux"};
    const std::vector<HostKind> WINDOW{HostKind::WINDOW}, TERMINAL{HostKind::TERMINAL},
        BOTH{HostKind::WINDOW, HostKind::TERMINAL}, NONE{};
    for (const char* value : values) {
        // The two low bits stand for input and output: 0 is neither a terminal, 1 input only, 2
        // output only, 3 both.
        for (int ttys = 0; ttys < 4; ++ttys) {
            bool in_tty = ttys & 1, out_tty = ttys & 2;
            for (const char* term : terms) {
                // The null check has to come first, since neither *term nor std::string(term) may
                // be given a null pointer. Unset, empty and "dumb" all rule the terminal out.
                bool term_ok = term && *term && std::string(term) != "dumb";
                bool usable = in_tty && out_tty && term_ok;
                SCOPED_TRACE(std::string("KVIRL_HOST=") + (value ? value : "(unset)") + " input " +
                             (in_tty ? "tty" : "file") + " stdout " + (out_tty ? "tty" : "file") +
                             " TERM=" + (term ? term : "(unset)"));
                EXPECT_EQ(terminal_usable(in_tty, out_tty, term), usable);

                // Both start empty and stay so unless a branch fills them. A terminal asked for
                // but not usable therefore expects no hosts and also no message: error is only for
                // a value that is not known.
                std::vector<HostKind> want;
                std::string error;
                // The expectation is picked with host_request itself, so this test relies on
                // KvirlHostValues to show that the mapping from text to request is right.
                HostRequest request = host_request(value);
                // With no preference the window comes first and the terminal is added only if
                // usable: input "tty", output "file" leaves just WINDOW.
                if (request == HostRequest::ANY) want = usable ? BOTH : WINDOW;
                else if (request == HostRequest::WINDOW) want = WINDOW;
                else if (request == HostRequest::TERMINAL) want = usable ? TERMINAL : NONE;
                else error = "KVIRL_HOST is \"window\" or \"terminal\", not \"bogus\"";
                HostFacts facts;
                facts.kvirl_host = value;
                facts.term = term;
                facts.input_is_terminal = in_tty;
                facts.output_is_terminal = out_tty;
                HostDecision decision = decide_hosts(facts);
                EXPECT_EQ(decision.hosts, want);
                EXPECT_EQ(decision.error, error);
            }
        }
    }
}

// A host that answers with a fixed adapter and writes down what it is asked.
struct FakeHost : PcHost {
    AdapterKind kind;
    // Both fakes in a test write to the same string, so it shows the order of calls across hosts
    // and not just within one. The string must outlive the hosts.
    std::string* log;
    const char* name;
    FakeHost(AdapterKind k, std::string* l, const char* n) : kind(k), log(l), name(n) {}
    // Each entry ends in a space, which the expected logs repeat, their last entry included.
    AdapterKind adapter() override { *log += std::string(name) + ".adapter "; return kind; }
    void screen_open() override { *log += std::string(name) + ".open "; }
    void screen_close() override { *log += std::string(name) + ".close "; }
    void keyboard_check() override { *log += std::string(name) + ".keys "; }
    void process_ending() override { *log += std::string(name) + ".ending "; }
};

// Makes one call of each forwarded kind in a fixed order, which the expected logs follow. It does
// not ask for the adapter itself, so the adapter entries come from the chooser or from the test's
// own adapter() calls.
void use(HostChooser& chooser) {
    chooser.screen_open();
    chooser.keyboard_check();
    chooser.screen_close();
    chooser.process_ending();
}

// Each log shows how far the search went. When a has an adapter, b does not appear in the expected
// calls; when a answers NONE it is asked once, and everything after that goes to b.
TEST(HostChooser, TheFirstWithAnAdapterIsChosenOnceAndForAll) {
    struct Case {
        const char* what;
        AdapterKind first, second;
        AdapterKind want;
        const char* log;
    } cases[] = {
        {"the window starts", AdapterKind::COLOUR_256K, AdapterKind::COLOUR_256K, AdapterKind::COLOUR_256K,
         "a.adapter a.adapter a.open a.keys a.close a.ending "},
        {"no display: the terminal", AdapterKind::NONE, AdapterKind::COLOUR_256K, AdapterKind::COLOUR_256K,
         "a.adapter b.adapter b.adapter b.open b.keys b.close b.ending "},
        {"neither: no EGA, nothing forwarded", AdapterKind::NONE, AdapterKind::NONE, AdapterKind::NONE,
         "a.adapter b.adapter "},
    };
    for (const Case& c : cases) {
        std::string log;
        FakeHost a(c.first, &log, "a"), b(c.second, &log, "b");
        // The order of the list is the order of preference. The chooser is given pointers to a and
        // b, which live on the stack for this one pass of the loop, so it is built after them and
        // goes before them.
        HostChooser chooser({&a, &b});
        EXPECT_EQ(chooser.adapter(), c.want) << c.what;
        use(chooser);
        EXPECT_EQ(chooser.adapter(), c.want) << c.what << ": asked again";
        // Only the start of the log is compared, because the second adapter() call above may add
        // entries after the expected ones. If the log is shorter, substr returns what there is and
        // the comparison fails.
        EXPECT_EQ(log.substr(0, std::string(c.log).size()), c.log) << c.what;
        // The expected host is null when neither has an adapter, a when the first has one, and b
        // otherwise.
        EXPECT_EQ(chooser.chosen_host(), c.want == AdapterKind::NONE ? nullptr : c.first != AdapterKind::NONE
                                                                                     ? static_cast<PcHost*>(&a)
                                                                                     : &b)
            << c.what;
    }
}

TEST(HostChooser, NoCandidatesMeansNoEga) {
    HostChooser chooser({});
    EXPECT_EQ(chooser.adapter(), AdapterKind::NONE);
    use(chooser);  // nothing to forward to: nothing happens
    EXPECT_EQ(chooser.chosen_host(), nullptr);
}

}  // namespace
