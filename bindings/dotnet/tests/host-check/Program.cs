// Repeats every plain call of the C host program through the Quorvel
// package, then the path cases (file and folder names a narrow path may not
// spell; on Windows once more without 8.3 short names, so that the scratch
// routes run too), and prints "N passed, N failed"; exits with 1 on any
// difference.
using System;
using System.IO;
using System.Runtime.InteropServices;
using Quorvel.Tests;

static class Program
{
    [DllImport("kernel32.dll", CallingConvention = CallingConvention.StdCall)] static extern uint GetACP();
    [DllImport("kernel32.dll", CallingConvention = CallingConvention.StdCall)] static extern uint GetOEMCP();
    [DllImport("kernel32.dll", CallingConvention = CallingConvention.StdCall)] static extern int AreFileApisANSI();

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: host-check <host results folder> <scratch folder>");
            return 2;
        }
        Directory.CreateDirectory(args[1]);
        int passed = 0, failed = 0;
        void Count(string what, string? difference)
        {
            if (difference == null) { ++passed; return; }
            Console.Error.WriteLine("FAILED: " + what + ": " + difference);
            ++failed;
        }
        foreach (string line in HostCases.Lines(args[0]))
            Count(line, HostCases.Repeat(args[0], line, args[1]));

        bool windows = RuntimeInformation.IsOSPlatform(OSPlatform.Windows);
        // Which names the path cases put to the test: those this code page cannot spell.
        if (windows) Console.WriteLine("file APIs' code page: {0}", AreFileApisANSI() != 0 ? GetACP() : GetOEMCP());
        foreach (bool shortNames in windows ? new[] { true, false } : new[] { true })
        {
            AppContext.SetSwitch("Quorvel.Windows.UseShortPaths", shortNames);
            string scratch = Path.Combine(args[1], shortNames ? "paths" : "paths-without-short-names");
            foreach (var (folder, file) in PathCases.Names)
                Count("path " + folder + "/" + file, PathCases.Repeat(args[0], scratch, folder, file));
        }
        Console.WriteLine("{0} passed, {1} failed", passed, failed);
        return failed == 0 && passed > 0 ? 0 : 1;
    }
}
