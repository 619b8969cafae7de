// File offers between two agents in one process, over real files: each
// answer is bound to the offer it answers, the receiving side chooses a
// destination a person can trust, and the sender learns the outcome.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/agent_fixture.h"

namespace yav {
namespace {

class FileOffersTest : public testing::Test {
 protected:
  FileOffersTest() {
    for (auto* node : {&pc1, &pc2}) {
      node->agent.host.Load();
      node->ui.SetCheckState(Check::kFtp, 1);
      node->agent.host.OnCheckChanged(Check::kFtp);
    }
    pc1.prefix.WriteHost(pc1.prefix.HostC("Out/a.txt"), "first file");
    pc1.prefix.WriteHost(pc1.prefix.HostC("Out/b.txt"), "second file");
  }

  // A message in a node's FTP inbox, from a sender.
  static void Post(test::TestNode& to, const std::string& from, const std::string& text) {
    std::string source = from;
    const std::string body = from.empty() ? text : to.agent.interfaces.AddSource(source, text);
    to.agent.interfaces.WriteEntry("C:\\YAV\\Inbox\\FTP.POF", body);
  }
  // The FTP texts a node sent, in order, as "target|text".
  static std::vector<std::string> Sent(test::TestNode& from) {
    std::vector<std::string> sent;
    for (const std::string& line :
         test::MessageLinesOf(from.prefix.ReadHost(from.prefix.HostC("YAV/PO.POF")))) {
      const std::size_t close = line.find("] FTP:");
      if (line.rfind("SENDTO [", 0) != 0 || close == std::string::npos) continue;
      sent.push_back(line.substr(8, close - 8) + "|" + line.substr(close + 6));
    }
    return sent;
  }
  // The relay request files PC1 wrote, in order.
  std::vector<std::string> Requests() {
    std::vector<std::string> requests;
    for (int n = 1; pc1.prefix.HostExists(pc1.prefix.HostC("YAV/TAVO/" + std::to_string(n))); ++n) {
      requests.push_back(pc1.prefix.ReadHost(pc1.prefix.HostC("YAV/TAVO/" + std::to_string(n))));
    }
    return requests;
  }
  static std::string Copy(const std::string& from, const std::string& to) {
    return "fteAction Copy\r\nFromPath " + from + "\r\nToPath " + to + "\r\n";
  }

  test::TestNode pc1{"PC1"};
  test::TestNode pc2{"PC2"};
};

TEST_F(FileOffersTest, EachAnswerGoesToTheOfferItAnswers) {
  struct Row {
    const char* what;
    std::vector<std::string> answers;  // from PC2, in order
    std::vector<std::string> copies;   // the requests that follow, in order
  } rows[] = {
      {"answers in the order of the offers",
       {"Download destination, C:\\In\\x.txt", "Download destination, C:\\In\\y.txt"},
       {Copy("C:\\Out\\a.txt", "C:\\In\\x.txt"), Copy("C:\\Out\\b.txt", "C:\\In\\y.txt")}},
      {"the first declined, the second answered",
       {"Download declined, no room, C:\\Out\\a.txt", "Download destination, C:\\In\\b.txt"},
       {Copy("C:\\Out\\b.txt", "C:\\In\\b.txt")}},
      {"an older peer that answers with its default C:\\, a folder",
       {"Download destination, C:\\", "Download destination, C:\\In\\"},
       {Copy("C:\\Out\\a.txt", "C:\\a.txt"), Copy("C:\\Out\\b.txt", "C:\\In\\b.txt")}},
      {"an older peer that answers only the second, under its own name",
       {"Download destination, C:\\In\\b.txt"},
       {Copy("C:\\Out\\b.txt", "C:\\In\\b.txt")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TestNode& sender = pc1;
    sender.prefix.Time().Advance(std::int64_t{700} * 1000000000);
    sender.agent.host.Tick();  // what is left of the last row is given up
    const std::size_t before = Requests().size();
    Post(sender, "", "Upload, C:\\Out\\a.txt, PC2");
    Post(sender, "", "Upload, C:\\Out\\b.txt, PC2");
    Post(sender, "PC3", "Download destination, C:\\In\\forged.txt");  // not the node offered to
    for (const std::string& answer : row.answers) Post(sender, "PC2", answer);
    for (int i = 0; i < 8; ++i) sender.agent.host.Tick();
    std::vector<std::string> requests = Requests();
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(requests.size(), row.copies.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_NE(requests[i].find("ToName PC2\r\n" + row.copies[i]), std::string::npos)
          << requests[i];
    }
  }
  EXPECT_THAT(pc1.ui.told, testing::Contains(testing::HasSubstr("PC2 declined C:\\Out\\a.txt: "
                                                                "no room")));
  EXPECT_THAT(pc1.ui.notices,
              testing::Contains(testing::HasSubstr("from PC3 refused: no offer to it waits")));
}

TEST_F(FileOffersTest, AnUnansweredOfferIsGivenUpAndUploadComesBack) {
  pc1.agent.host.OnUploadChosen("C:\\Out\\a.txt", "PC2");
  EXPECT_FALSE(pc1.ui.uploadEnabled);
  EXPECT_THAT(pc1.ui.uploadTip, testing::HasSubstr("Waiting for PC2"));
  pc1.prefix.Time().Advance(std::int64_t{ServicePack::kOfferSeconds - 5} * 1000000000);
  pc1.agent.host.Tick();
  EXPECT_FALSE(pc1.ui.uploadEnabled);
  pc1.prefix.Time().Advance(std::int64_t{10} * 1000000000);
  pc1.agent.host.Tick();
  EXPECT_TRUE(pc1.ui.uploadEnabled);
  EXPECT_THAT(pc1.ui.told, testing::Contains(testing::HasSubstr("given up")));
  // A late answer finds no offer.
  Post(pc1, "PC2", "Download destination, C:\\In\\a.txt");
  pc1.agent.host.Tick();
  EXPECT_TRUE(Requests().empty());

  // FTP off: no upload, and the button says why.
  pc1.ui.SetCheckState(Check::kFtp, 0);
  pc1.agent.host.OnCheckChanged(Check::kFtp);
  EXPECT_FALSE(pc1.ui.uploadEnabled);
  EXPECT_THAT(pc1.ui.uploadTip, testing::HasSubstr("FTP is off"));
  // An empty or missing file is no offer.
  pc1.ui.SetCheckState(Check::kFtp, 1);
  pc1.agent.host.OnCheckChanged(Check::kFtp);
  pc1.agent.host.OnUploadChosen("C:\\", "PC2");
  pc1.agent.host.OnUploadChosen("C:\\Out\\missing.txt", "PC2");
  EXPECT_TRUE(pc1.agent.host.PendingOffers().empty());
  EXPECT_TRUE(pc1.ui.uploadEnabled);
}

TEST_F(FileOffersTest, WhereAnIncomingFileGoes) {
  pc2.prefix.WriteHost(pc2.prefix.HostC("In/old.txt"), "kept");
  pc2.prefix.WriteHost(pc2.prefix.HostC("In/old (2).txt"), "kept too");
  struct Row {
    const char* what;
    bool person;              // the desktop (a person answers) or headless
    const char* typed;        // the destination given
    ExistingChoice existing;  // the person's answer about an existing file
    bool makeFolder;          // the person's answer about a missing folder
    const char* offered;
    const char* sent;  // what PC2 answers
  } rows[] = {
      {"a folder", false, "C:\\In", ExistingChoice::kKeepBoth, false, "C:\\Out\\new.txt",
       "Download destination, C:\\In\\new.txt"},
      {"a folder ending in \\", false, "C:\\In\\", ExistingChoice::kKeepBoth, false,
       "C:\\Out\\new2.txt", "Download destination, C:\\In\\new2.txt"},
      {"headless, an existing file", false, "C:\\In", ExistingChoice::kKeepBoth, false,
       "C:\\Out\\old.txt", "Download destination, C:\\In\\old (3).txt"},
      {"headless, a missing folder", false, "C:\\Gone\\", ExistingChoice::kKeepBoth, false,
       "C:\\Out\\a.txt", "Download declined, the folder C:\\Gone does not exist, C:\\Out\\a.txt"},
      {"headless, the node's own STATUS", false, "C:\\YAV\\STATUS", ExistingChoice::kKeepBoth,
       false, "C:\\Out\\a.txt", "Download declined, C:\\YAV\\STATUS "},
      {"headless, the relay's folder", false, "C:\\YAV\\TAVO\\", ExistingChoice::kKeepBoth, false,
       "C:\\Out\\1", "Download declined, C:\\YAV\\TAVO\\1 lies in the node's own folder"},
      {"desktop, replace", true, "C:\\In\\old.txt", ExistingChoice::kReplace, false,
       "C:\\Out\\old.txt", "Download destination, C:\\In\\old.txt"},
      {"desktop, a missing folder made", true, "C:\\Made\\Here\\", ExistingChoice::kKeepBoth, true,
       "C:\\Out\\a.txt", "Download destination, C:\\Made\\Here\\a.txt"},
      {"an offered name that is no file name", false, "C:\\In", ExistingChoice::kKeepBoth, false,
       "C:\\Out\\..", "Download declined, the offer names no usable file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    pc2.prefix.Time().Advance(std::int64_t{700} * 1000000000);  // earlier copies have arrived
    pc2.ui.interactive = row.person;
    pc2.ui.existingChoice = row.existing;
    pc2.ui.makeFolder = row.makeFolder;
    int shown = 0;
    pc2.ui.onQuerier = [&] {
      // A person asked again declines; headless answers once.
      if (++shown > 1) return pc2.agent.host.OnQuerierClosed();
      pc2.ui.destination = row.typed;
      pc2.agent.host.OnQuerierOk();
    };
    const std::size_t before = Sent(pc2).size();
    Post(pc2, "PC1", std::string("Query upload, ") + row.offered);
    pc2.agent.host.Tick();
    const std::vector<std::string> sent = Sent(pc2);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().rfind(std::string("PC1|") + row.sent, 0), 0u) << sent.back();
  }
  EXPECT_EQ(pc2.prefix.ReadHost(pc2.prefix.HostC("In/old.txt")), "kept");
  EXPECT_FALSE(pc2.prefix.HostExists(pc2.prefix.HostC("Gone")));
  EXPECT_TRUE(std::filesystem::is_directory(pc2.prefix.HostC("Made/Here")));
}

TEST_F(FileOffersTest, TwoOffersOfOneNameGetTwoNames) {
  // The first copy has not arrived when the second offer comes: the name
  // given to the first counts as taken.
  pc2.ui.onQuerier = [&] {
    pc2.ui.destination = "C:\\In";
    pc2.agent.host.OnQuerierOk();
  };
  std::filesystem::create_directories(pc2.prefix.HostC("In"));
  Post(pc2, "PC1", "Query upload, C:\\Out\\a.txt");
  Post(pc2, "PC1", "Query upload, C:\\Elsewhere\\a.txt");
  pc2.agent.host.Tick();
  pc2.agent.host.Tick();
  EXPECT_THAT(Sent(pc2), testing::ElementsAre("PC1|Download destination, C:\\In\\a.txt",
                                              "PC1|Download destination, C:\\In\\a (2).txt"));
}

}  // namespace
}  // namespace yav
