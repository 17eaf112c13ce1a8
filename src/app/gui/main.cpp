// SPDX-License-Identifier: MIT
#include "PodcastsApp.h"

int main(int argc, char** argv) { return PodcastsApp::Main(argc, argv); }
