-- Game entities: a world of a few hundred NPCs, projectiles and a player
-- (Entity -> Mover -> Npc/Projectile/Player) updated every frame through
-- overriding methods that call the inherited ones, with Vec helpers, and
-- entities that die, respawn and shoot through the world object.
local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, { __index = parent }) end
  return c
end

local Vec = class()
function Vec.new(x, y) return setmetatable({ x = x, y = y }, Vec) end
function Vec:addScaled(v, s) self.x = self.x + v.x * s; self.y = self.y + v.y * s end
function Vec:scale(s) self.x = self.x * s; self.y = self.y * s end
function Vec:minus(v) return Vec.new(self.x - v.x, self.y - v.y) end
function Vec:lengthSq() return self.x * self.x + self.y * self.y end

local Entity = class()
function Entity:init(world, x, y)
  self.world = world
  self.id = world:nextId()
  self.pos = Vec.new(x, y)
  self.alive = true
  self.age = 0
end
function Entity:update(dt) self.age = self.age + 1 end
function Entity:kill()
  if self.alive then self.alive = false; self.world.removed = self.world.removed + 1 end
end
function Entity:isTarget() return false end
function Entity:points() return 1 end

local Mover = class(Entity)
function Mover:init(world, x, y, vx, vy)
  Entity.init(self, world, x, y)
  self.vel = Vec.new(vx, vy)
end
function Mover:update(dt)
  Entity.update(self, dt)
  self.pos:addScaled(self.vel, dt)
  self:bounce()
end
function Mover:bounce()
  local p = self.pos
  local v = self.vel
  if p.x < 0 then p.x = -p.x; v.x = -v.x
  elseif p.x > 1000 then p.x = 2000 - p.x; v.x = -v.x end
  if p.y < 0 then p.y = -p.y; v.y = -v.y
  elseif p.y > 1000 then p.y = 2000 - p.y; v.y = -v.y end
end

local Npc = class(Mover)
local Projectile = class(Mover)
local Player = class(Mover)

function Npc.new(world, x, y, vx, vy)
  local o = setmetatable({}, Npc)
  o:init(world, x, y, vx, vy)
  return o
end
function Npc:init(world, x, y, vx, vy)
  Mover.init(self, world, x, y, vx, vy)
  self.hp = 1
  self.cooldown = 20 + world:rand(60)
end
function Npc:update(dt)
  Mover.update(self, dt)
  local player = self.world.player
  local d = player.pos:minus(self.pos)
  local dist = d:lengthSq()
  if dist < 400 then
    player:hurt(1)
    self.vel:scale(-1)
  elseif (self.age + self.id) % 8 == 0 then
    self.vel:addScaled(d, 0.002)
    if self.vel:lengthSq() > 16 then self.vel:scale(0.5) end
  end
  self.cooldown = self.cooldown - 1
  if self.cooldown <= 0 then
    self.cooldown = 40 + self.world:rand(40)
    self:shoot(player)
  end
end
function Npc:shoot(target)
  local d = target.pos:minus(self.pos)
  d:scale(6 / math.sqrt(d:lengthSq() + 1))
  self.world:spawn(Projectile.new(self.world, self.pos.x, self.pos.y, d.x, d.y, target))
end
function Npc:hurt(n)
  self.hp = self.hp - n
  if self.hp <= 0 then
    self:kill()
    self.world.kills = self.world.kills + 1
    self.world:addNpc()
  end
end
function Npc:isTarget() return true end
function Npc:points() return Entity.points(self) + self.hp end

function Projectile.new(world, x, y, vx, vy, target)
  local o = setmetatable({}, Projectile)
  o:init(world, x, y, vx, vy, target)
  return o
end
function Projectile:init(world, x, y, vx, vy, target)
  Mover.init(self, world, x, y, vx, vy)
  self.target = target
  self.life = 200
  world.shots = world.shots + 1
end
function Projectile:update(dt)
  Mover.update(self, dt)
  self.life = self.life - 1
  local t = self.target
  if self.life <= 0 or not t.alive then self:kill(); return end
  local d = t.pos:minus(self.pos)
  if d:lengthSq() < 100 then
    t:hurt(1)
    self.world.hits = self.world.hits + 1
    self:kill()
  else
    self.vel:addScaled(d, 0.01)
  end
end
-- Projectiles leave the world instead of bouncing off its edges.
function Projectile:bounce()
  local p = self.pos
  if p.x < 0 or p.x > 1000 or p.y < 0 or p.y > 1000 then self:kill() end
end
function Projectile:points() return 0 end

function Player.new(world, x, y)
  local o = setmetatable({}, Player)
  o:init(world, x, y)
  return o
end
function Player:init(world, x, y)
  Mover.init(self, world, x, y, 1.5, -1)
  self.hp = 100000
end
function Player:update(dt)
  Mover.update(self, dt)
  if self.age % 2 == 0 then
    local target = self.world:pick()
    if target:isTarget() then
      local d = target.pos:minus(self.pos)
      d:scale(8 / math.sqrt(d:lengthSq() + 1))
      self.world:spawn(Projectile.new(self.world, self.pos.x, self.pos.y, d.x, d.y, target))
    end
  end
end
function Player:hurt(n) self.hp = self.hp - n end
function Player:points() return Entity.points(self) + 10 end

local World = class()
function World.new(seed)
  local o = setmetatable({}, World)
  o:init(seed)
  return o
end
function World:init(seed)
  self.seed = seed
  self.ids = 0
  self.entities = {}
  self.spawned = {}
  self.removed = 0
  self.kills = 0
  self.shots = 0
  self.hits = 0
  self.player = nil
end
function World:rand(n)
  self.seed = (self.seed * 1103515245 + 12345) % 2147483648
  return (self.seed >> 16) % n
end
function World:nextId() self.ids = self.ids + 1; return self.ids end
function World:spawn(e) local s = self.spawned; s[#s + 1] = e end
function World:addNpc()
  local x = self:rand(1000)
  local y = self:rand(1000)
  local vx = (self:rand(200) - 100) / 50
  local vy = (self:rand(200) - 100) / 50
  self:spawn(Npc.new(self, x, y, vx, vy))
end
function World:pick() return self.entities[self:rand(#self.entities) + 1] end
function World:frame(dt)
  for _, e in ipairs(self.entities) do if e.alive then e:update(dt) end end
  local kept = {}
  for _, e in ipairs(self.entities) do if e.alive then kept[#kept + 1] = e end end
  for _, e in ipairs(self.spawned) do kept[#kept + 1] = e end
  self.entities = kept
  self.spawned = {}
end

local function run(npcs, frames)
  local world = World.new(42)
  world.player = Player.new(world, 500, 500)
  world:spawn(world.player)
  for i = 0, npcs - 1 do world:addNpc() end
  for f = 0, frames - 1 do world:frame(0.5) end
  local sum = 0
  local points = 0
  for _, e in ipairs(world.entities) do
    sum = sum + math.floor(e.pos.x) + math.floor(e.pos.y)
    points = points + e:points()
  end
  return #world.entities .. " " .. world.ids .. " " .. world.removed .. " " .. world.kills .. " " ..
    world.shots .. " " .. world.hits .. " " .. world.player.hp .. " " .. points .. " " .. sum
end
print("game entities: " .. run(500, 800))
