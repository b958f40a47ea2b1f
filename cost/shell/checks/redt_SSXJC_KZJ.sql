-- Arithmetic check of a control-price file: taxes and totals of the working
-- rows (ZT_) must add up. A pair of amounts (A, B) is a finding when
-- A > B + 0.5 or A < B - 0.6; which amount is A is fixed per rule, and every
-- sum is rounded to 2 decimals first. Fee summary rows whose XH holds a "."
-- are parts of another row and are not added again.
-- Every unit-level finding is joined to its unit and single project; one of
-- a unit the working project does not hold is dropped. UNION writes
-- identical findings once.
insert into JYJG(BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB)
select bd.ID, xm.XMID, xm.XMMC, zy.ZYID, u.ZYMC, u.JYLB, u.BQXH, u.JLROWID, u.BQMC, u.LX, u.HH, u.BM, u.MC,
       u.TBZ, u.JSZ, u.CWLB
  from ZT_BDXX bd
  join ZT_XMXX xm
  join ZT_ZYXX zy on zy.XMID = xm.XMID
  join (
    -- 1. The unit's tax against its taxed parts times the rate of its tax row
    -- (A the computed tax).
    select s.ZYID as ZYID, zy.ZYMC as ZYMC, 4 as JYLB, 1 as BQXH, 0 as JLROWID,
           '单位工程费用汇总表' as BQMC,
           '【单位工程】费用汇总表中税金≠(分部分项工程费+措施项目费+其他项目费+规费)*费率' as LX,
           'SJ' as HH, 0 as BM, '费用汇总表' as MC, s.T as TBZ, s.A as JSZ, 1 as CWLB
      from (select t.ZYID as ZYID, round(t.T, 2) as T, round(b.S * t.R * 0.01, 2) as A
              from (select ZYID, sum(JE) as T, JFXS as R, min(ID) from ZT_ZYFYB where FYLB = 6 group by ZYID) t
              join (select ZYID, sum(JE) as S from ZT_ZYFYB
                     where FYLB in (1, 2, 3, 4) and instr(XH, '.') = 0 group by ZYID) b
                on b.ZYID = t.ZYID) s
      join ZT_ZYXX zy on zy.ZYID = s.ZYID
     where s.A > s.T + 0.5 or s.A < s.T - 0.6
    union
    -- 2. The unit's total against its parts (A the sum of the parts).
    select s.ZYID, zy.ZYMC, 4, 1, 0, '单位工程费用汇总表',
           '【单位工程】工程造价 ≠ 分部分项工程费+措施项目费+其他项目费+规费+税金+政策性调整',
           'SJ', 0, '费用汇总表', s.B, s.A, 1
      from (select ZYID,
                   round(sum(case when FYLB in (1, 2, 3, 4, 5, 6) and instr(XH, '.') = 0 then JE end), 2) as A,
                   round(sum(case when FYLB = 7 then JE end), 2) as B
              from ZT_ZYFYB group by ZYID) s
      join ZT_ZYXX zy on zy.ZYID = s.ZYID
     where s.A > s.B + 0.5 or s.A < s.B - 0.6
    union
    -- 3. The single project's total against its units' totals (A the stored
    -- total), filed under its first unit.
    select s.ZYID, zy.ZYMC, 4, 1, 0, '单项工程信息',
           '【单项工程信息】中单项工程费不等于各【单位工程信息汇总】中工程总造价',
           'SJ', 0, '单项工程项目总价', s.B, s.A, 1
      from (select min(u.ZYID) as ZYID, round(x.XMZJ, 2) as A, round(sum(f.JE), 2) as B
              from ZT_XMXX x
              join ZT_ZYXX u on u.XMID = x.XMID
              join ZT_ZYFYB f on f.ZYID = u.ZYID and f.FYLB = 7
             group by x.XMID) s
      join ZT_ZYXX zy on zy.ZYID = s.ZYID
     where s.A > s.B + 0.5 or s.A < s.B - 0.6
  ) u on u.ZYID = zy.ZYID
union
-- 4. The section's price against its single projects' totals (A their sum).
select s.BDID, '', '', '', '', 1, 1, 0, '标段信息', '【标段信息】中投标价格不等于各单项工程造价之和',
       '1-3-2-1', 0, '投标价格', s.B, s.A, 1
  from (select bd.ID as BDID, x.A as A,
               case bd.WJLX when 2 then b.TBZJ when 3 then b.KZJZJ else 0 end as B
          from ZT_BDXX bd
          join ZT_BDXX_BCB b on b.WJLX = bd.WJLX
          join (select round(sum(XMZJ), 2) as A from ZT_XMXX) x) s
 where s.A > s.B + 0.5 or s.A < s.B - 0.6
union
-- 5. A single project's total against its own parts and its units' policy
-- adjustments (A the sum), for single projects whose units carry them.
select '', x.XMID, x.XMMC, '', '', 2, 1, 0, '单项工程信息',
       '【单项工程】中含税工程造价合计≠分部分项工程费+措施项目费+其他项目费+规费+税金+政策性调整',
       'GCZJ', 0, '单位工程费', x.XMZJ, s.A, 1
  from ZT_XMXX x
  join (select x2.XMID as XMID,
               round(ifnull(x2.FBFXHJ, 0) + ifnull(x2.QTXMCSHJ, 0) + ifnull(x2.QTXMHJ, 0) + ifnull(x2.GF, 0)
                     + ifnull(x2.SJ, 0) + ifnull(z.Z, 0), 2) as A,
               round(x2.XMZJ, 2) as B
          from ZT_XMXX x2
          join (select u.XMID as XMID, sum(f.JE) as Z
                  from ZT_ZYXX u join ZT_ZYFYB f on f.ZYID = u.ZYID and f.FYLB = 5
                 group by u.XMID) z on z.XMID = x2.XMID) s on s.XMID = x.XMID
 where s.A > s.B + 0.5 or s.A < s.B - 0.6
