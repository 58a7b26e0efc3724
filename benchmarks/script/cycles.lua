-- Reference cycles as game code makes them: NPCs whose hit handler captures
-- the NPC, children that link back to their parent, and bus handlers that
-- capture themselves to remove themselves. Every NPC ends up garbage held
-- only by its own cycles; a collection runs every 50 rounds, as the game's
-- tick would.
local function remove(list, value)
  for i = 1, #list do
    if list[i] == value then table.remove(list, i); return end
  end
end
local function spawn(id, bus)
  local npc = { id = id, hp = 100, children = {} }
  npc.on_hit = function(damage) npc.hp = npc.hp - damage; return npc.hp end
  for i = 0, 2 do npc.children[#npc.children + 1] = { parent = npc, slot = i } end
  local h
  h = function(v) remove(bus, h); return npc.on_hit(v) + npc.children[3].parent.id end
  bus[#bus + 1] = h
end
local function run(rounds)
  local total = 0
  for r = 0, rounds - 1 do
    local bus = {}
    for i = 0, 99 do spawn(i, bus) end
    while #bus > 0 do total = total + bus[1](1 + r % 3) end
    if r % 50 == 49 then collectgarbage() end
  end
  return total
end
print("cycles: " .. run(1000))
