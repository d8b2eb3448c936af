// The C host program's plain calls (tests/hosts) repeated through the
// binding, compared bit for bit with what the host wrote.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using Xunit;

namespace Quorvel.Tests
{
    public sealed class HostCallsTests : IClassFixture<Scratch>
    {
        private const string ResultsVariable = "QUORVEL_HOST_RESULTS";
        private readonly Scratch scratch;

        public HostCallsTests(Scratch scratch) { this.scratch = scratch; }

        private static string Results()
        {
            string? folder = Environment.GetEnvironmentVariable(ResultsVariable);
            Assert.False(string.IsNullOrEmpty(folder),
                         ResultsVariable + " must name the C host program's results (ctest -R '^hosts\\.')");
            return folder!;
        }

        public static IEnumerable<object[]> Cases()
        {
            string? folder = Environment.GetEnvironmentVariable(ResultsVariable);
            if (string.IsNullOrEmpty(folder)) yield break;
            foreach (string line in HostCases.Lines(folder)) yield return new object[] { line };
        }

        [Fact]
        public void TheHostsCallsAreThere()
        {
            Assert.NotEmpty(HostCases.Lines(Results()));
        }

        [Fact]
        public void TheAssemblyResolvesItsLibrariesItself()
        {
            // Set when the assembly loads; a second resolver is refused.
            Assert.Throws<InvalidOperationException>(() => System.Runtime.InteropServices.NativeLibrary
                .SetDllImportResolver(typeof(Rescale).Assembly, (name, assembly, path) => IntPtr.Zero));
        }

        [Fact]
        public void WorkedExampleGivesKnownBits()
        {
            var e = Example.Worked();
            string path = scratch.File("example.rad");
            ApplyResponse.MergeToFile(e.Images, e.Weights, e.Curves, e.Inverse, 2, 1, path);
            Assert.Equal(Example.WorkedBits, HostCases.ReadFloats(path).Select(HostCases.Bits).ToArray());
            // The same size through the resize reads the file back unchanged.
            float[] copy = Rescale.ResizeRadianceFile(path, 2, 1, 2, 1);
            Assert.Equal(Example.WorkedBits, copy.Select(HostCases.Bits).ToArray());
        }

        [Theory]
        [MemberData(nameof(Cases))]
        public void RepeatsTheHostsCall(string line)
        {
            Assert.Null(HostCases.Repeat(Results(), line, scratch.Folder));
        }
    }
}
