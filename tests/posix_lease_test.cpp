// The lease probe on a real file: another descriptor holding the file is
// seen, and the lease is given back before the probe returns.
#include "platform/posix_lease.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/descriptor.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

using posix::AskLease;
using posix::LeaseAnswer;

TEST(LeaseProbe, AnotherDescriptorIsSeenUntilItClosesAndNoLeaseIsKept) {
  test::TempPrefix prefix;
  const std::string path = prefix.HostC("mailbox");
  prefix.WriteHost(path, "x");
  const Descriptor own(open(path.c_str(), O_RDONLY));
  ASSERT_TRUE(own.ok());
  if (AskLease(own.get(), F_WRLCK) == LeaseAnswer::kNone) GTEST_SKIP() << "no leases here";
  {
    const Descriptor writer(open(path.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(writer.ok());
    EXPECT_EQ(AskLease(own.get(), F_WRLCK), LeaseAnswer::kOpen);
    EXPECT_EQ(AskLease(own.get(), F_RDLCK), LeaseAnswer::kOpen);
  }
  {
    // A reader keeps a write lease from being granted, not a read lease.
    const Descriptor reader(open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(AskLease(own.get(), F_WRLCK), LeaseAnswer::kOpen);
    EXPECT_EQ(AskLease(own.get(), F_RDLCK), LeaseAnswer::kGranted);
  }
  EXPECT_EQ(AskLease(own.get(), F_WRLCK), LeaseAnswer::kGranted);
  EXPECT_EQ(AskLease(own.get(), F_RDLCK), LeaseAnswer::kGranted);
  // Given back each time: another opener is not held up.
  EXPECT_EQ(fcntl(own.get(), F_GETLEASE), F_UNLCK);
}

}  // namespace
}  // namespace yav
