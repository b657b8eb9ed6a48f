// A temporary directory that removes itself, with small helpers for the files in it.
#pragma once
#include <string>

struct tempdir {
    std::string path;

    tempdir();
    ~tempdir();
    tempdir(const tempdir &) = delete;
    tempdir &operator=(const tempdir &) = delete;

    std::string at(const std::string &name) const; // host path of a name inside
    void write(const std::string &name, const std::string &content) const;
    std::string read(const std::string &name) const; // "" when missing
    bool exists(const std::string &name) const;
    void mkdir(const std::string &name) const;
    // A socket bound at `name`, through a short path: the whole may be longer than an address.
    void socket(const std::string &name) const;
    // Every entry below, one line each in name order: its name, permissions, modification time
    // in nanoseconds and contents, so that two states compare as strings.
    std::string state() const;
};
