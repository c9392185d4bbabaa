#include "engine/engine.h"

GameState gameState;

void refreshGameState() {}
bool playGameMove(Move) { return false; }
